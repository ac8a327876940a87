#pragma once
// The report-mode check lists of the dialogs: columns, rows carrying a
// number of their own (what they show, unique in the list), check marks and
// sorting.
#include "common/WinApi.h"
#include "core/LanguageManager.h"

#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Columns by text and width in pixels at 96 DPI, shown at the list's DPI.
void AddListColumns(HWND list, std::initializer_list<std::pair<TTextId, int>> columns);
// Appends a row with a text for each column, control characters escaped
// (see EscapeControls).
void AddListRow(HWND list, const std::vector<std::wstring>& texts, LPARAM data, bool checked);
std::wstring ListItemText(HWND list, int row, int column);
// Each column as wide as its widest text or its heading, the first with
// room for its check box too.
void FitListColumns(HWND list);
LPARAM ListItemData(HWND list, int row);
void CheckAllListRows(HWND list, bool checked);
bool AnyListRowChecked(HWND list);
// Orders two rows by their numbers: less than, equal to or greater than 0.
using TRowOrder = std::function<int(LPARAM, LPARAM)>;
// Sorts the rows in that order; an error of the order is raised here.
void SortListRowsBy(HWND list, const TRowOrder& compare);
// Sorts by the column's text, as the user's language orders it without
// regard to case, or by the rows' numbers (byData); equal rows keep their order.
void SortListRows(HWND list, int column, bool ascending, bool byData = false);
// What a click on a column heading does: sorts by it, the other way round
// when it is the column sorted by last.
class TListSorting {
public:
  void ColumnClicked(HWND list, int column, bool byData = false);

private:
  int FColumn = -1;
  bool FAscending = true;
};
// Ctrl+A in the list selects every row.
void SelectAllOnCtrlA(const NMHDR& header);
// Answers a list's LVN_GETINFOTIPW (LVS_EX_INFOTIP) with the row's texts,
// one a line: a cut cell is read whole on hover.
void ShowWholeRow(NMLVGETINFOTIPW& tip);

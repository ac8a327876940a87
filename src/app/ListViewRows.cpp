/*
 * Helpers for report-mode list views that add columns and rows, read texts back, size columns to
 * their contents, set and test check marks, and sort. Each row is named by its LPARAM number.
 * SortListRows maps that number to the row's sort text and its place before the sort. CompareRows
 * passes the system's sort callback on to a TRowOrder through a TCallbackGuard, and SortListRowsBy
 * raises any error the guard kept once the sort returns. ListItemText serves column fitting,
 * sorting and the hover tip alike.
 */
#include "ListViewRows.h"

#include "Dpi.h"
#include "common/CallbackGuard.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "core/LanguageManager.h"

#include <commctrl.h>

#include <algorithm>
#include <unordered_map>

void AddListColumns(HWND list, std::initializer_list<std::pair<TTextId, int>> columns) {
  const int dpi = WindowDpi(list);
  int index = 0;
  for (const auto& [id, width] : columns) {
    const std::wstring text = LangManager().Text(id);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.pszText = const_cast<wchar_t*>(text.c_str());
    column.cx = Scaled(width, dpi);
    column.iSubItem = index;
    ListView_InsertColumn(list, index++, &column);
  }
}

void AddListRow(HWND list, const std::vector<std::wstring>& texts, LPARAM data, bool checked) {
  // A NUL would cut a name short, a line break hide the rest of it.
  std::vector<std::wstring> shown;
  for (const std::wstring& text : texts) shown.push_back(EscapeControls(text));
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  // Using the current count as the index appends the row at the end.
  item.iItem = ListView_GetItemCount(list);
  // An empty texts vector still inserts a row, with an empty first column.
  item.pszText = const_cast<wchar_t*>(shown.empty() ? L"" : shown[0].c_str());
  item.lParam = data;
  const int row = ListView_InsertItem(list, &item);
  // The insert sets only the first column's text, so the other columns are filled afterwards,
  // starting at sub-item 1.
  for (size_t column = 1; column < shown.size(); ++column)
    ListView_SetItemText(list, row, static_cast<int>(column), const_cast<wchar_t*>(shown[column].c_str()));
  ListView_SetCheckState(list, row, checked ? TRUE : FALSE);
}

std::wstring ListItemText(HWND list, int row, int column) {
  // The list says how much it copied, not how long the text is: grow until it fits.
  for (size_t size = 256;; size *= 4) {
    std::wstring text(size, L'\0');
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(size);
    const auto copied = static_cast<size_t>(
        ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
    // The buffer grows 256, 1024, … up to 1<<20. If 300 characters are copied into 256, the loop
    // grows to 1024 and returns 300. At 1<<20 it stops growing and returns at most size-1
    // characters.
    if (copied + 1 < size || size >= 1u << 20) {
      text.resize(std::min(copied, size - 1));
      return text;
    }
  }
}

void FitListColumns(HWND list) {
  // The list's own room around a text; the first column's check box beside it.
  const int dpi = WindowDpi(list), margin = Scaled(14, dpi);
  int box = 0, boxHeight = 0;
  // Without a state image list there are no check boxes, so box stays 0.
  if (const HIMAGELIST states = ListView_GetImageList(list, LVSIL_STATE))
    ImageList_GetIconSize(states, &box, &boxHeight);
  // At least one column is fitted, even when the header reports none.
  const int columns = std::max(1, Header_GetItemCount(ListView_GetHeader(list)));
  for (int column = 0; column < columns; ++column) {
    wchar_t heading[256] = {};
    LVCOLUMNW asked = {};
    asked.mask = LVCF_TEXT;
    asked.pszText = heading;
    asked.cchTextMax = 256;
    // The heading is read into 255 characters. A failed read counts it as width 0.
    int width = ListView_GetColumn(list, column, &asked) ? ListView_GetStringWidth(list, heading) : 0;
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
      width = std::max(width, ListView_GetStringWidth(list, ListItemText(list, row, column).c_str()));
    // Only the first column also gets the check box's width plus half a margin.
    ListView_SetColumnWidth(list, column, width + margin + (column == 0 ? box + margin / 2 : 0));
  }
}

LPARAM ListItemData(HWND list, int row) {
  LVITEMW item = {};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  // If the read fails, the zeroed item returns 0.
  ListView_GetItem(list, &item);
  return item.lParam;
}

void CheckAllListRows(HWND list, bool checked) {
  // One call for every row, drawn once: tens of thousands of findings, each drawn, take seconds.
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // State image 2 is the checked box and 1 the unchecked one. Row -1 applies the state to every
  // item.
  ListView_SetItemState(list, -1, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

bool AnyListRowChecked(HWND list) {
  for (int row = 0; row < ListView_GetItemCount(list); ++row)
    if (ListView_GetCheckState(list, row)) return true;
  return false;
}

namespace {

// What the system's sort passes back to each comparison.
struct TSortCall {
  // This is a reference. It stays valid because the TSortCall lives in SortListRowsBy's frame for
  // the whole sort.
  const TRowOrder& Compare;
  TCallbackGuard Guard;
};

int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM context) {
  auto& call = *reinterpret_cast<TSortCall*>(context);
  // If the order throws, 0 is returned and the guard keeps the error, so it never unwinds through
  // the system's sort.
  return call.Guard.Guarded(0, [&] { return call.Compare(first, second); });
}

}  // namespace

void SortListRowsBy(HWND list, const TRowOrder& compare) {
  TSortCall call{compare, {}};
  ListView_SortItems(list, &CompareRows, reinterpret_cast<LPARAM>(&call));
  call.Guard.RaiseKept();
}

// The rows' numbers are unique in every list of these dialogs, so they name
// the rows while the sort moves them.
void SortListRows(HWND list, int column, bool ascending, bool byData) {
  // A row's sort key and its place before the sort, by the row's number.
  std::unordered_map<LPARAM, std::pair<std::wstring, int>> rows;
  const int count = ListView_GetItemCount(list);
  // With a duplicate number, emplace keeps only the first row's entry.
  for (int row = 0; row < count; ++row)
    rows.emplace(ListItemData(list, row),
                 std::make_pair(byData ? std::wstring() : ListItemText(list, row, column), row));
  SortListRowsBy(list, [&](LPARAM first, LPARAM second) {
    // An unknown number makes at() throw; the guard keeps that error like any other.
    const auto& [textA, placeA] = rows.at(first);
    const auto& [textB, placeB] = rows.at(second);
    int order = 0;
    if (byData) {
      order = first < second ? -1 : first > second ? 1 : 0;
    } else {
      const int compared =
          ::CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, textA.c_str(), static_cast<int>(textA.size()),
                            textB.c_str(), static_cast<int>(textB.size()), nullptr, nullptr, 0);
      // CompareStringEx returns 0 on failure, and this throw also ends up in the guard.
      if (compared == 0) ThrowLastError(L"CompareStringEx", L"a list row's text");
      // CSTR_LESS_THAN, CSTR_EQUAL and CSTR_GREATER_THAN are 1, 2 and 3, so subtracting CSTR_EQUAL
      // gives -1, 0 or 1.
      order = compared - CSTR_EQUAL;
    }
    // Breaking ties by the earlier place gives distinct rows a strict order.
    if (order == 0) order = placeA < placeB ? -1 : placeA > placeB ? 1 : 0;
    return ascending ? order : -order;
  });
}

void TListSorting::ColumnClicked(HWND list, int column, bool byData) {
  // FColumn starts at -1, so the first click on any column sorts ascending. Example: clicking
  // column 2, then 2 again, then 0 gives ascending, descending, ascending.
  FAscending = column == FColumn ? !FAscending : true;
  FColumn = column;
  SortListRows(list, column, FAscending, byData);
}

void SelectAllOnCtrlA(const NMHDR& header) {
  if (header.code != LVN_KEYDOWN) return;
  const auto& key = reinterpret_cast<const NMLVKEYDOWN&>(header);
  // GetKeyState is negative when Ctrl was down as this key message arrived.
  if (key.wVKey == 'A' && ::GetKeyState(VK_CONTROL) < 0)
    ListView_SetItemState(header.hwndFrom, -1, LVIS_SELECTED, LVIS_SELECTED);
}

void ShowWholeRow(NMLVGETINFOTIPW& tip) {
  // A cut cell's whole text: every column of the row, one a line.
  if (tip.pszText == nullptr || tip.cchTextMax <= 0) return;
  const HWND list = tip.hdr.hwndFrom;
  const int columns = Header_GetItemCount(ListView_GetHeader(list));
  std::wstring text;
  for (int column = 0; column < columns; ++column) {
    const std::wstring cell = ListItemText(list, tip.iItem, column);
    // Empty cells are skipped, so the tip has no blank lines.
    if (cell.empty()) continue;
    if (!text.empty()) text += L"\r\n";
    text += cell;
  }
  // One character is kept for the terminator: with cchTextMax 80, at most 79 are copied.
  text.resize(std::min(text.size(), static_cast<size_t>(tip.cchTextMax - 1)));
  std::copy(text.begin(), text.end(), tip.pszText);
  tip.pszText[text.size()] = L'\0';
}

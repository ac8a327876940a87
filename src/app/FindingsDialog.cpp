/*
 * Shows the findings of a list scan product in a checkable, sortable report list and writes the
 * user's check marks back on OK. A static control table describes the dialog's controls for the
 * modal dialog base. Initialize fills the list and stores each finding's index as the row's item
 * data. Command maps rows back to findings through that data. Notify routes tooltips, header
 * clicks and other list notifications.
 */
#include "FindingsDialog.h"

#include "core/LanguageManager.h"
#include "repair/CleanerScanProduct.h"

#include <commctrl.h>

const TDialogLayout& FindingsDialogLayout() {
  // At 96 DPI the client area is 600 x 383. The list is anchored to all four edges, so it grows
  // with the window, while the buttons anchored bottom move down with it.
  static const TControlRow rows[] = {
      {TPage::None, TControlKind::WrappedLabel, IdFindingsText, 12, 10, 576, 28, TTextId::FindingsText, 8, L"Tahoma",
       false, nullptr, AnchorLeft | AnchorTop | AnchorRight},
      {TPage::None, TControlKind::ReportList, IdFindingsList, 12, 44, 576, 290, TTextId::None, 8, L"Tahoma", false,
       nullptr, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom},
      {TPage::None, TControlKind::Button, IdCheckAll, 12, 346, 90, 25, TTextId::CheckAll, 8, L"Tahoma", false, nullptr,
       AnchorLeft | AnchorBottom},
      {TPage::None, TControlKind::Button, IdUncheckAll, 108, 346, 90, 25, TTextId::UncheckAll, 8, L"Tahoma", false,
       nullptr, AnchorLeft | AnchorBottom},
      {TPage::None, TControlKind::DefaultButton, IDOK, 422, 346, 80, 25, TTextId::OkButton, 8, L"Tahoma", false,
       nullptr, AnchorRight | AnchorBottom},
      {TPage::None, TControlKind::Button, IDCANCEL, 508, 346, 80, 25, TTextId::CancelButton, 8, L"Tahoma", false,
       nullptr, AnchorRight | AnchorBottom},
  };
  static const TDialogLayout layout{TTextId::FindingsCaption, 600, 383, rows, true};
  return layout;
}

TFindingsDialog::TFindingsDialog(TListScanProduct& group) : TModalDialog(FindingsDialogLayout()), FGroup(group) {}

void TFindingsDialog::Initialize() {
  const HWND list = Control(IdFindingsList);
  // The widths add to 555 pixels, inside the list's 576.
  AddListColumns(list, {{TTextId::ColumnKey, 240},
                        {TTextId::ColumnValue, 120},
                        {TTextId::ColumnView, 50},
                        {TTextId::ColumnReason, 145}});
  // Thousands of rows: drawn once, when all are in.
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  const auto& problems = FGroup.Problems();
  for (size_t i = 0; i < problems.size(); ++i) {
    // Findings that IsLeft rejects get no row.
    if (!FGroup.IsLeft(i)) continue;
    const TFindingFields shown = problems[i]->Fields();
    std::wstring item = shown.Item.value_or(L"");
    // A value without a name is the key's default value.
    if (shown.Item && item.empty()) item = LangManager().Text(TTextId::DefaultValue);
    const std::wstring view =
        shown.View ? LangManager().Format(TTextId::ViewBits, {static_cast<int64_t>(ViewBitness(*shown.View))}) : L"";
    // The finding's index travels as item data, so sorting the rows does not lose which finding
    // each row is.
    AddListRow(list, {shown.Place, item, view, problems[i]->Reason}, static_cast<LPARAM>(i), FGroup.Chosen(i));
  }
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Focuses the first row so the keyboard has a place to start.
  if (ListView_GetItemCount(list) > 0) ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
}

void TFindingsDialog::Command(int id) {
  const HWND list = Control(IdFindingsList);
  switch (id) {
    case IdCheckAll:
    case IdUncheckAll: CheckAllListRows(list, id == IdCheckAll); break;
    case IDOK:
      // Reads each row's index from its item data, so the result does not depend on the row order
      // after sorting. Findings that have no row keep their previous choice.
      for (int row = 0; row < ListView_GetItemCount(list); ++row)
        FGroup.Choose(static_cast<size_t>(ListItemData(list, row)), ListView_GetCheckState(list, row) != 0);
      End(IDOK);
      break;
    case IDCANCEL: End(IDCANCEL); break;
    default: break;
  }
}

LRESULT TFindingsDialog::Notify(NMHDR& header) {
  // Notifications from any other control are ignored and answered with 0.
  if (header.idFrom != IdFindingsList) return 0;
  if (header.code == LVN_GETINFOTIPW)
    ShowWholeRow(reinterpret_cast<NMLVGETINFOTIPW&>(header));
  else if (header.code == LVN_COLUMNCLICK)
    FSorting.ColumnClicked(header.hwndFrom, reinterpret_cast<const NMLISTVIEW&>(header).iSubItem);
  else
    SelectAllOnCtrlA(header);
  return 0;
}

/*
 * Lists the store's repair records in a checkable list and restores the ones the user checks. Each
 * row's data, the record's Index, is used as its position in FRecords, so sorting the rows keeps
 * each row tied to its record. RestoreChecked restores the checked records, then offers two
 * retries: one for outcomes that report Unsealed and one for outcomes that report ExistsAgain. It
 * then reloads the list and shows a tally. Custom drawing greys records whose Restored text is
 * set.
 */
#include "UndoDialog.h"

#include "core/LanguageManager.h"

#include <commctrl.h>

#include <vector>

const TDialogLayout& UndoDialogLayout() {
  static const TControlRow rows[] = {
      {TPage::None, TControlKind::WrappedLabel, IdUndoText, 12, 10, 576, 28, TTextId::UndoText, 8, L"Tahoma", false,
       nullptr, AnchorLeft | AnchorTop | AnchorRight},
      {TPage::None, TControlKind::ReportList, IdRecordList, 12, 44, 576, 250, TTextId::None, 8, L"Tahoma", false,
       nullptr, AnchorLeft | AnchorTop | AnchorRight | AnchorBottom},
      {TPage::None, TControlKind::Button, IdUndoCheckAll, 12, 306, 90, 25, TTextId::CheckAll, 8, L"Tahoma", false,
       nullptr, AnchorLeft | AnchorBottom},
      {TPage::None, TControlKind::DefaultButton, IdRestore, 422, 306, 80, 25, TTextId::RestoreButton, 8, L"Tahoma",
       false, nullptr, AnchorRight | AnchorBottom},
      {TPage::None, TControlKind::Button, IDCANCEL, 508, 306, 80, 25, TTextId::CloseButton, 8, L"Tahoma", false,
       nullptr, AnchorRight | AnchorBottom},
  };
  static const TDialogLayout layout{TTextId::UndoCaption, 600, 343, rows, true};
  return layout;
}

TUndoDialog::TUndoDialog(std::wstring storeFolder)
    : TModalDialog(UndoDialogLayout()), FStoreFolder(std::move(storeFolder)) {}

void TUndoDialog::Initialize() {
  AddListColumns(Control(IdRecordList),
                 // Widths until the records are in; then each column takes its content's.
                 {{TTextId::ColumnTime, 160},
                  {TTextId::ColumnType, 95},
                  {TTextId::ColumnDescription, 150},
                  {TTextId::ColumnRestored, 150}});
  LoadRecords();
}

void TUndoDialog::LoadRecords() {
  const HWND list = Control(IdRecordList);
  ListView_DeleteAllItems(list);
  ::EnableWindow(Control(IdRestore), FALSE);
  // The store is opened for reading only, to take its summaries, and FRecords keeps the store's
  // order.
  FRecords = RecordSummaries(TBackupsManager(FStoreFolder, TStoreAccess::Read));
  ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // Rows are added from last to first, so the store's last record is at the top.
  for (auto record = FRecords.rbegin(); record != FRecords.rend(); ++record)
    AddListRow(
        list,
        {record->Time.empty() ? LangManager().Text(TTextId::TimeUnknown) : record->Time, RecordTypeText(record->Type),
         record->Damage.empty() ? record->Description : record->Damage, record->Restored},
        record->Index, false);
  // The columns are fitted after every row is in, so each column takes the width of its content.
  FitListColumns(list);
  ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  // Only the focus cue goes to the first row; nothing is selected.
  if (!FRecords.empty()) ListView_SetItemState(list, 0, LVIS_FOCUSED, LVIS_FOCUSED);
  // An empty store says so, instead of an empty list under "Check the repairs to undo".
  ::SetWindowTextW(Control(IdUndoText),
                   LangManager().Text(FRecords.empty() ? TTextId::UndoNothing : TTextId::UndoText).c_str());
  ::EnableWindow(Control(IdUndoCheckAll), !FRecords.empty());
}

void TUndoDialog::RestoreChecked() {
  const HWND list = Control(IdRecordList);
  std::vector<std::wstring> codes;
  for (int row = 0; row < ListView_GetItemCount(list); ++row)
    if (ListView_GetCheckState(list, row))
      codes.push_back(FRecords.at(static_cast<size_t>(ListItemData(list, row))).Code);
  // With nothing checked, no store is opened and no message is shown.
  if (codes.empty()) return;
  std::vector<TRestoreOutcome> outcomes;
  {
    TBackupsManager manager(FStoreFolder);
    outcomes = RestoreRecords(manager, codes);
    // The records whose outcome `failed` tells, tried again as the user agrees to, no by default.
    bool trustOld = false;
    // The pointer to a member function chooses which outcome test picks the records for this
    // question.
    const auto askAgain = [&](bool (TRestoreOutcome::*failed)() const noexcept, TTextId question, bool replace) {
      std::vector<std::wstring> again;
      std::wstring places;
      for (const TRestoreOutcome& outcome : outcomes)
        if ((outcome.*failed)()) {
          again.push_back(outcome.Record.Code);
          places += L"\r\n" + outcome.Record.Description;
        }
      // MB_DEFBUTTON2 makes No the default, and a question with no matching records is never
      // asked.
      if (again.empty() ||
          ShowMessage(Handle(), LangManager().Format(question, {static_cast<int64_t>(again.size()), places}),
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
      // The first question, with replace false, sets trustOld, and it stays set for the replace
      // retry.
      trustOld = trustOld || !replace;
      std::vector<TRestoreOutcome> retried = RestoreRecords(manager, again, replace, trustOld);
      // Each retried outcome takes the place of the first outcome with the same code, so the tally
      // reports the last attempt.
      for (TRestoreOutcome& outcome : outcomes)
        for (TRestoreOutcome& retry : retried)
          if (retry.Record.Code == outcome.Record.Code) outcome = std::move(retry);
    };
    askAgain(&TRestoreOutcome::Unsealed, TTextId::TrustOldQuestion, false);
    askAgain(&TRestoreOutcome::ExistsAgain, TTextId::ReplaceQuestion, true);
  }
  // The manager has gone out of scope by this point, so the store is closed before LoadRecords
  // reads it again.
  int64_t restored = 0, already = 0, failed = 0;
  std::wstring failures;
  for (const TRestoreOutcome& outcome : outcomes) {
    if (outcome.Restored()) {
      ++restored;
    } else if (outcome.AlreadyRestored()) {
      ++already;
    } else {
      ++failed;
      // Each failed record adds its description and the reason it failed.
      failures += L"\r\n\r\n" + outcome.Record.Description + L"\r\n" + outcome.Result.Why();
    }
  }
  std::wstring message = LangManager().Format(TTextId::RestoredCount, {restored});
  if (already > 0) message += L"\r\n\r\n" + LangManager().Format(TTextId::AlreadyRestoredCount, {already});
  // Example: 3 restored, 1 already restored and 1 failed give three paragraphs, the last followed
  // by the failed record's description and reason.
  if (failed > 0) message += L"\r\n\r\n" + LangManager().Format(TTextId::NotRestoredCount, {failed}) + failures;
  // Records that left the store with their restore are gone from the list too.
  LoadRecords();
  // The message is shown after the reload, so the list behind it is already up to date.
  ShowMessage(Handle(), message, MB_OK | (failed == 0 ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void TUndoDialog::Command(int id) {
  if (id == IdRestore) RestoreChecked();
  if (id == IdUndoCheckAll) {
    // The records that wait; one restored already would only be told so.
    const HWND list = Control(IdRecordList);
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
      if (FRecords.at(static_cast<size_t>(ListItemData(list, row))).Restored.empty())
        ListView_SetCheckState(list, row, TRUE);
  }
  if (id == IDCANCEL) End(IDCANCEL);
}

LRESULT TUndoDialog::Notify(NMHDR& header) {
  if (header.idFrom != IdRecordList) return 0;
  if (header.code == NM_CUSTOMDRAW) {
    // A record put back already is shown grey: the list tells at a glance what waits.
    auto& draw = reinterpret_cast<NMLVCUSTOMDRAW&>(header);
    // Asking for item notifications makes the list send a CDDS_ITEMPREPAINT for each row.
    if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    // lItemlParam is the row's data, and it is checked against FRecords' bounds before it is used
    // as an index.
    if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw.nmcd.lItemlParam >= 0 &&
        static_cast<size_t>(draw.nmcd.lItemlParam) < FRecords.size() &&
        !FRecords[static_cast<size_t>(draw.nmcd.lItemlParam)].Restored.empty()) {
      draw.clrText = ::GetSysColor(COLOR_GRAYTEXT);
      // CDRF_NEWFONT makes the list draw the row with the changed text colour.
      return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
  }
  // Restore is enabled only while at least one row is checked.
  if (header.code == LVN_GETINFOTIPW)
    ShowWholeRow(reinterpret_cast<NMLVGETINFOTIPW&>(header));
  else if (header.code == LVN_ITEMCHANGED)
    ::EnableWindow(Control(IdRestore), AnyListRowChecked(header.hwndFrom));
  else if (header.code == LVN_COLUMNCLICK) {
    // The last argument is true only for the time column.
    const int column = reinterpret_cast<const NMLISTVIEW&>(header).iSubItem;
    // Times are written as the user's date format has it: the records' order is theirs.
    FSorting.ColumnClicked(header.hwndFrom, column, column == RecordTimeColumn);
  } else
    SelectAllOnCtrlA(header);
  return 0;
}

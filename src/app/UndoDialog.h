#pragma once
// The records of earlier repairs, newest first, for the user to put back.
#include "ListViewRows.h"
#include "ModalDialog.h"
#include "repair/RecordRestore.h"

#include <string>
#include <vector>

enum TUndoControlId : int { IdUndoText = 320, IdRecordList, IdRestore, IdUndoCheckAll };

const TDialogLayout& UndoDialogLayout();

enum TUndoColumn : int { RecordTimeColumn, RecordTypeColumn, RecordDescriptionColumn, RecordRestoredColumn };

class TUndoDialog : public TModalDialog {
public:
  // The store in the folder (with a trailing backslash).
  explicit TUndoDialog(std::wstring storeFolder);

protected:
  void Initialize() override;
  void Command(int id) override;
  LRESULT Notify(NMHDR& header) override;

private:
  void LoadRecords();
  // Restores the checked records, asks before it replaces anything, then
  // tells how it went and lists the store again.
  void RestoreChecked();

  std::wstring FStoreFolder;
  // The listed records in the store's order; a row's data is its record's
  // position here.
  std::vector<TRecordSummary> FRecords;
  TListSorting FSorting;
};

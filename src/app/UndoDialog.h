#pragma once
// The records of earlier repairs, newest first, for the user to put back.
#include "ListViewRows.h"
#include "ModalDialog.h"

#include <string>

enum TUndoControlId : int { IdUndoText = 320, IdRecordList, IdRestore };

const TDialogLayout& UndoDialogLayout();

enum TUndoColumn : int { RecordTimeColumn, RecordTypeColumn, RecordDescriptionColumn };

class TUndoDialog : public TModalDialog {
public:
  // The store in the folder (with a trailing backslash).
  explicit TUndoDialog(std::wstring storeFolder);

protected:
  void Initialize() override;
  void Command(int id) override;
  LRESULT Notify(const NMHDR& header) override;

private:
  void LoadRecords();
  // Restores the checked records, then tells how it went and lists the store again.
  void RestoreChecked();

  std::wstring FStoreFolder;
  TListSorting FSorting;
};

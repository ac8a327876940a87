#pragma once
// The findings behind the "Registry problems" line, one row each, for the
// user to choose which of them the repair deletes.
#include "ListViewRows.h"
#include "ModalDialog.h"
#include "repair/ListScanProduct.h"

enum TFindingsControlId : int { IdFindingsText = 300, IdFindingsList, IdCheckAll, IdUncheckAll };

const TDialogLayout& FindingsDialogLayout();

// The list's columns, in order.
enum TFindingsColumn : int { FindingKeyColumn, FindingValueColumn, FindingViewColumn, FindingReasonColumn };

class TFindingsDialog : public TModalDialog {
public:
  // Lists the group's findings that are still there, checked as chosen. OK
  // makes the check marks the group's choice; Cancel changes nothing.
  explicit TFindingsDialog(TListScanProduct& group);

protected:
  void Initialize() override;
  void Command(int id) override;
  LRESULT Notify(NMHDR& header) override;

private:
  TListScanProduct& FGroup;
  TListSorting FSorting;
};

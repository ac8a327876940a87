/*
 * Keeps a list-view control in step with FLines, the owned result lines, each at the same index as
 * its row. Cleaner findings are gathered into one group line, FGroup, created by the first finding
 * and removed once repaired with none left; ShowGroupLine refreshes its caption and check box.
 * FSettingChecks is raised around check changes made here so Notified can tell them from the
 * user's clicks, which on the group row choose or unchoose all its findings. Counts treat the
 * group as its findings rather than as one row.
 */
#include "ResultsList.h"

#include "ListViewRows.h"
#include "common/Thread.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// Raises a flag for its lifetime, and lowers it again unless it was up before.
class TFlagGuard {
public:
  // FWas keeps the earlier value, so nested guards leave the flag raised until the outermost one
  // ends.
  explicit TFlagGuard(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TFlagGuard() { FFlag = FWas; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
  const bool FWas;
};

}  // namespace

void TResultsList::Add(std::unique_ptr<TResultsLine> line) {
  const std::wstring caption = line->GetCaption();
  LVITEMW item = {};
  item.mask = LVIF_TEXT;
  // Inserted at the end; the row the control returns is then used for FLines so both stay aligned.
  item.iItem = static_cast<int>(FLines.size());
  item.pszText = const_cast<wchar_t*>(caption.c_str());
  // Inserting and setting the check state send LVN_ITEMCHANGED, which the guard keeps Notified
  // from taking as a user click.
  const TFlagGuard setting(FSettingChecks);
  const int row = ListView_InsertItem(FList, &item);
  ListView_SetCheckState(FList, row, line->CheckedAtFirst() ? TRUE : FALSE);
  FLines.insert(FLines.begin() + row, std::move(line));
  FitColumn();
}

void TResultsList::AddFinding(std::unique_ptr<TCleanerScanProduct> finding) {
  if (FGroup == nullptr) {
    auto group = std::make_unique<TListScanProduct>(FStoreFolder);
    group->OnBetweenProblems = ProcessPendingMessages;
    FGroup = group.get();
    FGroup->Add(std::move(finding));
    Add(std::move(group));
    return;
  }
  // Later findings take the group row's current check state.
  FGroup->Add(std::move(finding), Checked(RowOf(FGroup)));
  ShowGroupLine();
}

void TResultsList::ShowGroupLine() {
  const int row = RowOf(FGroup);
  const std::wstring caption = FGroup->GetCaption();
  ListView_SetItemText(FList, row, 0, const_cast<wchar_t*>(caption.c_str()));
  const TFlagGuard setting(FSettingChecks);
  // The box is checked while at least one finding in the group is chosen.
  ListView_SetCheckState(FList, row, FGroup->ChosenCount() > 0 ? TRUE : FALSE);
  FitColumn();
}

size_t TResultsList::ProblemCount() const {
  // The group row counts as its findings still left: 3 lines, one of them a group with 5 left,
  // gives 3 - 1 + 5 = 7.
  return FLines.size() - (FGroup != nullptr ? 1 : 0) + (FGroup != nullptr ? FGroup->LeftCount() : 0);
}

size_t TResultsList::ChosenCount() const {
  size_t chosen = 0;
  // A checked group adds its chosen count; any other checked line adds one.
  for (const TResultsLine* line : CheckedLines()) chosen += line == FGroup ? FGroup->ChosenCount() : 1;
  return chosen;
}

void TResultsList::SelectFirst() {
  if (FLines.empty()) return;
  ListView_SetItemState(FList, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListView_EnsureVisible(FList, 0, FALSE);
}

void TResultsList::FitColumn() {
  FitListColumns(FList);
  RECT client = {};
  ::GetClientRect(FList, &client);
  // Widens column 0 to the client width when narrower, so rows span the list.
  if (ListView_GetColumnWidth(FList, 0) < client.right) ListView_SetColumnWidth(FList, 0, client.right);
}

void TResultsList::Clear() {
  ListView_DeleteAllItems(FList);
  FLines.clear();
  FGroup = nullptr;
}

int TResultsList::Count() const { return ListView_GetItemCount(FList); }

std::wstring TResultsList::Text(int line) const { return ListItemText(FList, line, 0); }

bool TResultsList::Checked(int line) const { return ListView_GetCheckState(FList, line) != 0; }

std::vector<TResultsLine*> TResultsList::CheckedLines() const {
  std::vector<TResultsLine*> checked;
  for (size_t row = 0; row < FLines.size(); ++row)
    if (Checked(static_cast<int>(row))) checked.push_back(FLines[row].get());
  return checked;
}

void TResultsList::LineRepaired(TResultsLine* line, bool repaired) {
  const bool isGroup = line == FGroup;
  // A repaired group is removed only once no findings remain; otherwise, or when its repair
  // failed, its row is refreshed. A failed ordinary line stays as it was.
  if (repaired && !(isGroup && FGroup->LeftCount() > 0)) {
    const int row = RowOf(line);
    ListView_DeleteItem(FList, row);
    // FGroup is cleared before the erase frees the line, so it never points at freed memory.
    if (isGroup) FGroup = nullptr;
    FLines.erase(FLines.begin() + row);
    FitColumn();
  } else if (isGroup) {
    ShowGroupLine();
  }
}

bool TResultsList::Notified(const NMHDR& header) {
  if (FGroup == nullptr) return false;
  const int groupRow = RowOf(FGroup);
  const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
  // A double-click reports true only on the group row; with no group nothing is handled.
  if (header.code == NM_DBLCLK) return reinterpret_cast<const NMITEMACTIVATE&>(header).iItem == groupRow;
  // Only check-box changes on the group row not made here are acted on; XOR of old and new state
  // isolates a change to the state image.
  if (header.code == LVN_ITEMCHANGED && !FSettingChecks && change.iItem == groupRow &&
      (change.uChanged & LVIF_STATE) != 0 && ((change.uNewState ^ change.uOldState) & LVIS_STATEIMAGEMASK) != 0) {
    const bool checked = Checked(groupRow);
    // Nothing to do when the box already agrees with the group's choices.
    if (checked == (FGroup->ChosenCount() > 0)) return false;
    FGroup->ChooseAll(checked);
    ShowGroupLine();
  }
  return false;
}

int TResultsList::RowOf(const TResultsLine* line) const {
  const auto found =
      std::find_if(FLines.begin(), FLines.end(), [line](const auto& owned) { return owned.get() == line; });
  // A line not in FLines gives FLines.size(), one past the last row.
  return static_cast<int>(found - FLines.begin());
}

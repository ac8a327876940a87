#pragma once
// The results page's list: one line per problem, each with its check box.
// The scanners' findings share one line, the group, made with the first of
// them, which counts its findings and checks as any of them is chosen.
#include "common/WinApi.h"
#include "repair/ListScanProduct.h"
#include "repair/ResultsLine.h"

#include <memory>
#include <string>
#include <vector>

class TResultsList {
public:
  // The group keeps its records in the store folder.
  explicit TResultsList(std::wstring storeFolder) : FStoreFolder(std::move(storeFolder)) {}
  // The list view that shows the lines; its rows stay in step with them.
  void Attach(HWND list) noexcept { FList = list; }

  // Appends a checked line.
  void Add(std::unique_ptr<TResultsLine> line);
  // Adds to the group, whose line is made with its first finding; a group
  // line the user unchecked takes new findings unchecked.
  void AddFinding(std::unique_ptr<TCleanerScanProduct> finding);
  // Shows the group's count, and its check box as whether any finding is chosen.
  void ShowGroupLine();
  // Null while no scanner found anything.
  TListScanProduct* Group() const noexcept { return FGroup; }
  bool Empty() const noexcept { return FLines.empty(); }
  // Every problem listed and still there: a fixed check's line counts one,
  // the group each finding no repair removed.
  size_t ProblemCount() const;
  // The problems a repair run of the checked lines would take on.
  size_t ChosenCount() const;
  // Selects the first line and gives it the focus cue, for the keyboard.
  void SelectFirst();
  // As wide as the widest line or the list, whichever is wider: a scroll
  // bar only when a line needs one. Again after the list's font changed.
  void FitColumn();
  void Clear();

  int Count() const;
  std::wstring Text(int line) const;
  bool Checked(int line) const;
  // The checked lines, first to last.
  std::vector<TResultsLine*> CheckedLines() const;
  // After the repair of a line: a repaired line goes, the group's only when
  // none of its findings is left; a group with findings left shows its count.
  void LineRepaired(TResultsLine* line, bool repaired);

  // A notification of the list: the group line's own check box chooses all
  // of its findings or none. True when the group line was double-clicked.
  bool Notified(const NMHDR& header);

private:
  int RowOf(const TResultsLine* line) const;

  std::wstring FStoreFolder;
  HWND FList = nullptr;
  std::vector<std::unique_ptr<TResultsLine>> FLines;  // by row
  TListScanProduct* FGroup = nullptr;                 // owned by FLines
  // Set while the list's check marks are changed here: only the user's changes choose findings.
  bool FSettingChecks = false;
};

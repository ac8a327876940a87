/*
 * Runs the chosen repairs and turns their outcomes into a list of failures. RunRepairs walks the
 * lines from last to first, repairing a group line by its own Fix and any other line through
 * RepairWithBackup. Other lines share one TBackupsManager, which is opened when needed and closed
 * before each group. A store error stops every later line with that same error, while any other
 * exception becomes only its own line's outcome.
 */
#include "RepairRun.h"

#include "ListScanProduct.h"

#include <optional>

TRepairRun RunRepairs(const std::vector<TScanProduct*>& lines, const std::wstring& storeFolder,
                      const std::function<void(size_t line, const TRepairOutcome&)>& afterLine) {
  TRepairRun run;
  run.Outcomes.resize(lines.size());
  std::optional<TBackupsManager> store;
  // line-- > 0 visits size-1 down to 0, and the loop never runs when there are no lines.
  for (size_t line = lines.size(); line-- > 0;) {
    TScanProduct& problem = *lines[line];
    TRepairOutcome& outcome = run.Outcomes[line];
    // Once the store has failed, each remaining line gets that failure without being tried.
    if (!run.Store) {
      outcome = run.Store;
      continue;
    }
    try {
      if (auto* group = dynamic_cast<TListScanProduct*>(&problem)) {
        store.reset();  // the group locks the store itself
        outcome = group->Fix();
      } else {
        if (!store) store.emplace(storeFolder);
        outcome = RepairWithBackup(problem, *store);
      }
    } catch (const EBackupStoreError& error) {
      // Nothing was changed; no later line is tried.
      run.Store = error;
      outcome = error;
    } catch (...) {
      outcome = TRepairOutcome(std::current_exception());
    }
    if (afterLine) afterLine(line, outcome);
  }
  return run;
}

std::vector<TRepairFailure> RepairFailures(const std::vector<TScanProduct*>& lines, const TRepairRun& run) {
  std::vector<TRepairFailure> failures;
  for (size_t line = 0; line < lines.size(); ++line) {
    const TRepairOutcome& outcome = run.Outcomes[line];
    if (outcome) continue;
    const auto* group = dynamic_cast<const TListScanProduct*>(lines[line]);
    bool named = false;
    // A finding of the group still chosen after its run is one that run left.
    for (size_t i = 0; group != nullptr && i < group->Problems().size(); ++i)
      if (group->Chosen(i) && !group->WhyLeft(i).empty()) {
        failures.push_back({group->Problems()[i]->GetDescription(), group->WhyLeft(i)});
        named = true;
      }
    // A failed line with no left finding to name is reported by its caption.
    if (!named) failures.push_back({lines[line]->GetCaption(), outcome.Why()});
  }
  return failures;
}

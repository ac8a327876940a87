#include "RepairRun.h"

TBackupsManager& TRunStore::Open() {
  if (!FManager) FManager.emplace(FFolder);
  return *FManager;
}

TRepairRun RunRepairs(const std::vector<TResultsLine*>& lines, const std::wstring& storeFolder,
                      const std::function<void(size_t line, const TRepairOutcome&)>& afterLine) {
  TRepairRun run;
  run.Outcomes.resize(lines.size());
  TRunStore store(storeFolder);
  for (size_t line = lines.size(); line-- > 0;) {
    TRepairOutcome& outcome = run.Outcomes[line];
    if (!run.Store) {
      outcome = run.Store;
      continue;
    }
    try {
      outcome = lines[line]->Repair(store);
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

std::vector<TRepairFailure> RepairFailures(const std::vector<TResultsLine*>& lines, const TRepairRun& run) {
  std::vector<TRepairFailure> failures;
  for (size_t line = 0; line < lines.size(); ++line) {
    const TRepairOutcome& outcome = run.Outcomes[line];
    if (outcome) continue;
    const std::vector<TRepairFailure> findings = lines[line]->FailedFindings();
    if (findings.empty())
      failures.push_back({lines[line]->GetCaption(), outcome.Why()});
    else
      failures.insert(failures.end(), findings.begin(), findings.end());
  }
  return failures;
}

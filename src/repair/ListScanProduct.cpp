#include "ListScanProduct.h"

#include "core/LanguageManager.h"

#include <algorithm>

TListScanProduct::TListScanProduct(std::wstring storeFolder) : FStoreFolder(std::move(storeFolder)) {}

void TListScanProduct::Add(std::unique_ptr<TCleanerScanProduct> problem) { FProblems.push_back(std::move(problem)); }

std::wstring TListScanProduct::GetCaption() const {
  const size_t left = FOutcomes.empty() ? FProblems.size() : FailedCount();
  return FormatText(L"Registry problems: %d problems", {static_cast<int64_t>(left)});
}

size_t TListScanProduct::FailedCount() const {
  return static_cast<size_t>(
      std::count_if(FOutcomes.begin(), FOutcomes.end(), [](const TRepairOutcome& outcome) { return !outcome.Repaired; }));
}

bool TListScanProduct::Fix() {
  TBackupsManager manager(FStoreFolder);
  std::vector<TCleanerScanProduct*> problems;
  for (const auto& problem : FProblems) problems.push_back(problem.get());
  FOutcomes = RepairWithBackups(problems, manager, OnBetweenProblems);
  return FailedCount() == 0;
}

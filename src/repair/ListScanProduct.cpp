/*
 * Keeps each finding's problem, choice and latest outcome in three parallel vectors, which Add
 * grows together so one index means the same finding in each. Choose and ChooseAll keep
 * FChosenCount in step with Chosen, which never counts a repaired finding. Fix passes the chosen
 * findings to RepairWithBackups in index order, writes each outcome back to its own index and
 * counts the failures, which are then all that stays chosen.
 */
#include "ListScanProduct.h"

#include "core/LanguageManager.h"

TListScanProduct::TListScanProduct(std::wstring storeFolder) : FStoreFolder(std::move(storeFolder)) {}

void TListScanProduct::Add(std::unique_ptr<TCleanerScanProduct> problem, bool chosen) {
  FProblems.push_back(std::move(problem));
  FChosen.push_back(chosen);
  FOutcomes.emplace_back();
  FChosenCount += chosen ? 1 : 0;
}

void TListScanProduct::Choose(size_t index, bool chosen) {
  const bool was = Chosen(index);
  FChosen.at(index) = chosen;
  // Compares through Chosen, not the raw flag, so choosing a repaired finding leaves the count as
  // it was.
  if (Chosen(index) != was) Chosen(index) ? ++FChosenCount : --FChosenCount;
}

void TListScanProduct::ChooseAll(bool chosen) {
  FChosen.assign(FChosen.size(), chosen);
  // Repaired findings are never chosen, so choosing all means choosing every finding still left.
  FChosenCount = chosen ? LeftCount() : 0;
}

size_t TListScanProduct::LeftCount() const {
  size_t count = 0;
  for (size_t i = 0; i < FProblems.size(); ++i) count += IsLeft(i) ? 1 : 0;
  return count;
}

std::wstring TListScanProduct::GetCaption() const {
  const auto chosen = static_cast<int64_t>(ChosenCount()), left = static_cast<int64_t>(LeftCount());
  if (chosen == left) return FormatText(L"Registry problems: %d problems", {chosen});
  // A line that lists findings must not read as though it held none.
  return LangManager().Format(TTextId::GroupChosen, {chosen, left});
}

TRepairOutcome TListScanProduct::Repair(TRunStore& store) {
  store.Close();
  return Fix();
}

TRepairOutcome TListScanProduct::Fix() {
  FFailedCount = 0;
  TBackupsManager manager(FStoreFolder);
  std::vector<TCleanerScanProduct*> problems;
  std::vector<size_t> indexes;
  for (size_t i = 0; i < FProblems.size(); ++i)
    if (Chosen(i)) {
      problems.push_back(FProblems[i].get());
      indexes.push_back(i);
    }
  const std::vector<TRepairOutcome> outcomes = RepairWithBackups(problems, manager, OnBetweenProblems);
  // Outcomes come back in the order of problems, so indexes[i] maps the i-th outcome to its
  // finding.
  for (size_t i = 0; i < indexes.size(); ++i) {
    FOutcomes[indexes[i]] = outcomes[i];
    FFailedCount += outcomes[i] ? 0 : 1;
  }
  // What was repaired is no longer chosen.
  FChosenCount = FFailedCount;
  if (FFailedCount == 0) return {};
  return EUserError(std::to_wstring(FFailedCount) + L" of its problems could not be repaired");
}

std::vector<TRepairFailure> TListScanProduct::FailedFindings() const {
  std::vector<TRepairFailure> failures;
  // A finding still chosen after the run is one that run left.
  for (size_t i = 0; i < FProblems.size(); ++i)
    if (Chosen(i) && !WhyLeft(i).empty()) failures.push_back({FProblems[i]->GetDescription(), WhyLeft(i)});
  return failures;
}

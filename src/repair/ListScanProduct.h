#pragma once
// TListScanProduct: the one results line that holds every finding of the
// area scanners, "Registry problems: N problems"; it is no finding itself.
// The user chooses which of them to repair (all at first); the line counts
// the chosen ones. Repairing it repairs the chosen ones with one backup
// store, which it locks itself (RepairWithBackups):
// problems that cannot be repaired are left as they are and counted, and the
// others are repaired all the same. A repaired problem is gone from the
// count and from the choice; one that failed stays chosen, for another try.
#include "CleanerScanProduct.h"
#include "ResultsLine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TListScanProduct : public TResultsLine {
public:
  // The store lives in the given folder (with a trailing backslash).
  explicit TListScanProduct(std::wstring storeFolder);

  void Add(std::unique_ptr<TCleanerScanProduct> problem, bool chosen = true);
  const std::vector<std::unique_ptr<TCleanerScanProduct>>& Problems() const noexcept { return FProblems; }

  // Whether the problem is to be repaired; a repaired one never is.
  bool Chosen(size_t index) const { return FChosen.at(index) && IsLeft(index); }
  void Choose(size_t index, bool chosen);
  void ChooseAll(bool chosen);
  // Kept as the choice changes: the line shows it after every finding of a long scan.
  size_t ChosenCount() const noexcept { return FChosenCount; }
  // Whether the problem is still there: never repaired by a Fix.
  bool IsLeft(size_t index) const { return !FOutcomes.at(index) || !*FOutcomes.at(index); }
  // Why the latest Fix did not repair it; empty when none tried it or it was repaired.
  std::wstring WhyLeft(size_t index) const { return FOutcomes.at(index) ? FOutcomes.at(index)->Why() : L""; }
  size_t LeftCount() const;

  // "Registry problems: N problems" while every finding left is chosen, else how many of them are.
  std::wstring GetCaption() const override;
  bool CheckedAtFirst() const override { return true; }
  // Empty: the question before a repair counts the group's findings, naming none of their keys.
  std::wstring WholeKeyRemoved() const override { return {}; }
  // Closes the run's store, which the group locks itself, and Fixes.
  TRepairOutcome Repair(TRunStore& store) override;
  // Repairs the chosen problems; done when each of them was repaired (or
  // was already gone), else fails with how many were not (each finding's
  // WhyLeft says why). Raises EBackupStoreError, changing nothing, when the
  // store cannot be used.
  // Runs with a store and journal of its own, so it is no finding's Fix.
  TRepairOutcome Fix();
  // The chosen findings the last Fix left.
  std::vector<TRepairFailure> FailedFindings() const override;
  // How many problems the last Fix could not repair.
  size_t FailedCount() const noexcept { return FFailedCount; }

  // Called between problems so the window can repaint (it processes its messages).
  std::function<void()> OnBetweenProblems;

private:
  std::wstring FStoreFolder;
  std::vector<std::unique_ptr<TCleanerScanProduct>> FProblems;
  std::vector<bool> FChosen;
  // The latest Fix's outcome of each problem; none for one no Fix tried.
  std::vector<std::optional<TRepairOutcome>> FOutcomes;
  size_t FChosenCount = 0;
  size_t FFailedCount = 0;
};

#pragma once
// TListScanProduct: the one results line that holds every finding of the
// area scanners, "Registry problems: N problems". Repairing it repairs all of
// them with one backup store (RepairWithBackups): problems that cannot be
// repaired are left as they are and counted, and the others are repaired all
// the same. After a repair the line counts the problems that are left.
#include "CleanerScanProduct.h"
#include "ScanProduct.h"

#include <functional>
#include <memory>
#include <vector>

class TListScanProduct : public TScanProduct {
public:
  // The store lives in the given folder (with a trailing backslash).
  explicit TListScanProduct(std::wstring storeFolder);

  void Add(std::unique_ptr<TCleanerScanProduct> problem);
  const std::vector<std::unique_ptr<TCleanerScanProduct>>& Problems() const noexcept { return FProblems; }

  std::wstring GetCaption() const override;
  // True when every problem was repaired (or was already gone). Raises
  // EBackupStoreError, changing nothing, when the store cannot be used.
  bool Fix() override;
  // How many problems the last Fix could not repair.
  size_t FailedCount() const;
  // The outcome of each problem in the last Fix, in the order of Problems.
  const std::vector<TRepairOutcome>& Outcomes() const noexcept { return FOutcomes; }

  // Called between problems so the window can repaint (it processes its messages).
  std::function<void()> OnBetweenProblems;
  // The line of the results list that shows this group.
  int32_t RowIndex = 0;

private:
  std::wstring FStoreFolder;
  std::vector<std::unique_ptr<TCleanerScanProduct>> FProblems;
  std::vector<TRepairOutcome> FOutcomes;
};

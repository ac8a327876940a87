#pragma once
// The repair run both front ends make of the lines the user checked, so that
// the window's Next and the console's repair cannot drift apart.
#include "ScanProduct.h"
#include "common/Expected.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct TRepairRun {
  // One for each line, in the lines' order. A line the run did not reach
  // (after the store failed) is not repaired, with the store's words.
  std::vector<TRepairOutcome> Outcomes;
  // The store failure that stopped the run, raised as it was (an
  // EBackupStoreError): nothing was changed after it.
  TExpected<void> Store;
};

// Repairs the lines from the last up, the way the list shows them: the
// scanners' group (a TListScanProduct, which locks the store itself) fixes
// its chosen findings; the fixed checks share one store, opened for the
// first of them. Every failure becomes its line's outcome, in words;
// `afterLine` hears each line as it ends.
TRepairRun RunRepairs(const std::vector<TScanProduct*>& lines, const std::wstring& storeFolder,
                      const std::function<void(size_t line, const TRepairOutcome&)>& afterLine = {});

// A finding that the run left in place, and why.
struct TRepairFailure {
  std::wstring Finding;
  std::wstring Why;
};
// Each finding the run could not repair, in the lines' order: a line by its
// caption, a group's failed findings one by one by their descriptions.
std::vector<TRepairFailure> RepairFailures(const std::vector<TScanProduct*>& lines, const TRepairRun& run);

#pragma once
// The repair run both front ends make of the lines the user checked, so that
// the window's Next and the console's repair cannot drift apart.
#include "ResultsLine.h"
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

// Repairs the lines from the last up, the way the list shows them, each
// with the store they share (see TRunStore). Every failure becomes its
// line's outcome, in words; `afterLine` hears each line as it ends.
TRepairRun RunRepairs(const std::vector<TResultsLine*>& lines, const std::wstring& storeFolder,
                      const std::function<void(size_t line, const TRepairOutcome&)>& afterLine = {});

// Each finding the run could not repair, in the lines' order: a group's
// failed findings one by one by their descriptions, any other line by its
// caption.
std::vector<TRepairFailure> RepairFailures(const std::vector<TResultsLine*>& lines, const TRepairRun& run);

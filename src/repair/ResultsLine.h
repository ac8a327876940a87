#pragma once
// TResultsLine: one line of the results check list, all that the window and
// the console's repair need of it.
//
// Lifecycle. A scan makes the line and hands it over once; from then on it
// lives on the user-interface thread. The list shows GetCaption, checked
// when CheckedAtFirst; before a repair the user is asked about
// WholeKeyRemoved. The repair run calls Repair once per run, with the store
// the run's lines share; after a Repair that failed, FailedFindings names
// what it left in place. A line is either one finding that repairs itself
// (TScanProduct) or a group of findings (TListScanProduct).
#include "BackupsManagerUnit.h"
#include "common/Expected.h"

#include <optional>
#include <string>
#include <vector>

// What became of one problem in a repair run: repaired, or why not, in
// words for the user.
using TRepairOutcome = TExpected<void>;

// A finding that a repair run left in place, and why.
struct TRepairFailure {
  std::wstring Finding;
  std::wstring Why;
};

// The backup store a repair run's lines share: opened, and so locked, for
// the first line that writes into it; closed for a line that locks it
// itself.
class TRunStore {
public:
  // The folder ends with a backslash.
  explicit TRunStore(std::wstring folder) : FFolder(std::move(folder)) {}
  // Raises EBackupStoreError when the store cannot be used.
  TBackupsManager& Open();
  void Close() noexcept { FManager.reset(); }

private:
  std::wstring FFolder;
  std::optional<TBackupsManager> FManager;
};

class TResultsLine {
public:
  TResultsLine() = default;
  virtual ~TResultsLine() = default;
  TResultsLine(const TResultsLine&) = delete;
  TResultsLine& operator=(const TResultsLine&) = delete;

  // What was found, and after it why.
  virtual std::wstring GetCaption() const = 0;
  // Whether the list offers it checked: one that may still serve the system
  // waits for the user to check it.
  virtual bool CheckedAtFirst() const = 0;
  // The key its repair removes whole, with every key and value below it,
  // for the question before a repair; empty when it removes none.
  virtual std::wstring WholeKeyRemoved() const = 0;
  // Records, then repairs. Done, or why not in words; raises
  // EBackupStoreError, having changed nothing, when the store cannot be used.
  virtual TRepairOutcome Repair(TRunStore& store) = 0;
  // After a Repair that failed: each finding it left, by its description,
  // with why; empty when the line is the one finding.
  virtual std::vector<TRepairFailure> FailedFindings() const = 0;
};

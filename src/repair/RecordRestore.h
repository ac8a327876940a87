#pragma once
// One way back for every record of the store, whichever problem wrote it.
#include "BackupsManagerUnit.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TRestoreResult {
  Restored,
  // Put back by an earlier restore: a second would undo what came after it.
  AlreadyRestored,
};

// Restores record `index` by its "Type" and saves the store: a registry
// repair's record stays, marked restored; a fixed check's goes. Raises
// ERestoreError, with the reason for the user, for a record it cannot put
// back (an unknown type among them), and EExistsAgain when its place holds
// other content; with `replace` that content is first saved as a new record
// (a repair of it) and then replaced.
TRestoreResult RestoreRecord(TBackupsManager& manager, int32_t index, bool replace = false);

// What a list of the store shows of a record.
struct TRecordSummary {
  int32_t Index;
  // Its number for the user: the same for the life of the record.
  std::wstring Code;
  std::wstring Type;
  std::wstring Time;
  std::wstring Description;  // exact
  // When a restore put it back; empty while it waits.
  std::wstring Restored;
  // Why the record cannot be read whole (its description is then empty);
  // empty for a sound record.
  std::wstring Damage;
};

// What a record holds, in the user's words: the type of its problem.
std::wstring RecordTypeText(const std::wstring& type);

// Every record, oldest first (as the store keeps them).
std::vector<TRecordSummary> RecordSummaries(const TBackupsManager& manager);

struct TRestoreOutcome {
  enum class TResult { Restored, AlreadyRestored, Refused, ExistsAgain };
  TRecordSummary Record;  // as it was before the restore
  TResult Result = TResult::Refused;
  std::wstring Error;     // why not, for the user
  bool Restored() const noexcept { return Result == TResult::Restored; }
};

// Restores the records with these codes, newest first: what an older record
// holds is put back only where a newer one did not already. One that cannot
// be restored is told in its outcome and the others go on. Outcomes come in
// the order the records were tried; a code twice counts once.
std::vector<TRestoreOutcome> RestoreRecords(TBackupsManager& manager, std::vector<std::wstring> codes,
                                            bool replace = false);

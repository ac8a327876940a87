#pragma once
// One way back for every record of the store, whichever problem wrote it.
#include "BackupsManagerUnit.h"

#include <cstdint>
#include <string>
#include <vector>

// Restores record `index` by its "Type" and saves the store when the restore
// took the record out. Raises ERestoreError, with the reason for the user,
// for a record it cannot put back (an unknown type among them).
void RestoreRecord(TBackupsManager& manager, int32_t index);

// What a list of the store shows of a record.
struct TRecordSummary {
  int32_t Index;
  std::wstring Type;
  std::wstring Time;
  std::wstring Description;  // exact
  // Why the record cannot be read whole (its description is then empty);
  // empty for a sound record.
  std::wstring Damage;
};

// What a record holds, in the user's words: the type of its problem.
std::wstring RecordTypeText(const std::wstring& type);

// Every record, oldest first (as the store keeps them).
std::vector<TRecordSummary> RecordSummaries(const TBackupsManager& manager);

struct TRestoreOutcome {
  TRecordSummary Record;  // as it was before the restore
  bool Restored = false;
  std::wstring Error;     // why not, for the user
};

// Restores each of the records, newest first, so that a record that leaves
// the store with its restore moves none of those still to come. One that
// cannot be restored is told in its outcome and the others go on. Outcomes
// come in the order the records were restored; an index twice counts once.
std::vector<TRestoreOutcome> RestoreRecords(TBackupsManager& manager, std::vector<int32_t> indexes);

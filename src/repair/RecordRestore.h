#pragma once
// One way back for every record of the store, whichever problem wrote it:
// one table, in RecordRestore.cpp, from the record's "Type" to its restore.
// A new kind of record is one more row there.
#include "BackupsManagerUnit.h"
#include "ScanProduct.h"
#include "common/Expected.h"

#include <cstdint>
#include <string>
#include <vector>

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

enum class TRestoreResult {
  Restored,
  // Put back by an earlier restore: a second would undo what came after it.
  AlreadyRestored,
};

struct TRestoreOutcome {
  TRecordSummary Record;  // as it was before the restore
  // Or why not, for the user: an EExistsAgain when its place holds other content.
  TExpected<TRestoreResult> Result;
  bool Restored() const noexcept { return Result && *Result == TRestoreResult::Restored; }
  bool AlreadyRestored() const noexcept { return Result && *Result == TRestoreResult::AlreadyRestored; }
  bool ExistsAgain() const noexcept { return Result.FailedWith<EExistsAgain>(); }
  bool Unsealed() const noexcept { return Result.FailedWith<EUnsealedRecord>(); }
};

// Restores the records with these codes by their "Type", newest first: what
// an older record holds is put back only where a newer one did not already.
// A registry repair's record stays, marked restored, and is not restored
// again; a fixed check's goes. Where a key, value or file is there again
// with other content, the outcome says so and nothing is written, unless
// `replace`: then that content is first repaired into a new record. One that
// cannot be restored is told in its outcome and the others go on. The store
// is saved once at the end (a replace saves its new record at once): a run
// killed before leaves records unmarked, whose next restore finds their
// content there and counts it as restored. Outcomes come in the order the
// records were tried; a code twice counts once. A record whose seal does
// not hold is never restored; one without a seal (written before records
// were sealed) only with `trustOld`, else its outcome is an EUnsealedRecord.
std::vector<TRestoreOutcome> RestoreRecords(TBackupsManager& manager, std::vector<std::wstring> codes,
                                            bool replace = false, bool trustOld = false);

// Restores record `index` by its "Type", with that kind's restore (see the
// restore functions of TFileProduct, TRegKeyProduct, TRegStrDataProduct,
// TTaskProduct, and RestoreCleanerRecord), and marks it restored when its
// kind keeps it; its seal and mark are not checked, and the store is not
// saved. Raises ERestoreError for a record the store lacks, a kind this
// program does not know, and whatever the kind's restore refuses.
void RestoreByType(TBackupsManager& manager, int32_t index, bool replace = false);

// Restores a record written by a cleaner problem, whichever kind it is.
// Checks the record before it writes anything (a known root key, a complete
// record, its own folder, data files that load), writes, then reads back
// what it wrote. Raises ERestoreError saying what is wrong; the registry is
// then as it was, but for a key whose restore failed half-way. What is
// there again with other content raises EExistsAgain (see
// TCleanerRegistryProduct::RestoreBackup), unless `replace`: then that
// content is repaired first, with a record of its own.
void RestoreCleanerRecord(TBackupsManager& manager, int32_t index, bool replace = false);

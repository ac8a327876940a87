#pragma once
// TScanProduct: a finding of the fixed checks, which is its own results
// line, and the helpers every restore shares.
//
// Lifecycle. A check makes the finding and hands it over once (see
// TResultsLine). Its repair is RepairWithBackup, once: SaveBackup writes a
// record of what Fix will remove or overwrite into the backup store (false:
// there is nothing to record), the store is saved, then Fix repairs what it
// can; what it could not repair is left as it was. Fix never removes or
// overwrites anything that SaveBackup did not record. A record goes back by
// its "Type" through the restore table (RecordRestore.h), never through the
// finding.
#include "BackupsManagerUnit.h"
#include "ResultsLine.h"
#include "registry/Registryx86x64.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

enum : int32_t { RegistryProblemKind = 1, FileProblemKind = 2 };

// What the console and the findings list show of a finding, whatever its kind.
struct TFindingFields {
  // The console's name of the kind ("key", "value", "task", "file"), and of its place and item fields.
  const char* Kind;
  const char* PlaceName;
  const char* ItemName;
  // Where it is: a key's full name, a task's or a file's path.
  std::wstring Place;
  // What in that place: a value's name, a task's command; none for a key or a file.
  std::optional<std::wstring> Item;
  // The registry view it was found in; none for what no view holds (a task),
  // or what is repaired in the process's own.
  std::optional<TRegistryView> View;
  // Whether a task is switched off; none for what cannot be.
  std::optional<bool> Disabled;
  // What a repair writes in its place; none for what a repair removes or adds.
  std::optional<std::wstring> Expected;
};

// A record that cannot be put back; the message says why, for the user.
class ERestoreError : public EUserError {
public:
  using EUserError::EUserError;
};

// The place a record puts back holds other content than the record's, which
// a restore does not overwrite unasked.
class EExistsAgain : public ERestoreError {
public:
  using ERestoreError::ERestoreError;
};

// A record without a seal (see TRecordSeal): restored only when the user
// trusts the records of an older Pathmender.
class EUnsealedRecord : public ERestoreError {
public:
  using ERestoreError::ERestoreError;
};

// "Record <code> cannot be restored: <why>", by the code of the record at index.
ERestoreError RestoreRefusal(const TBackupsManager& manager, int32_t index, const std::wstring& why);
// The refusal for a record whose place holds other content, `what` naming it.
EExistsAgain ExistsAgainRefusal(const TBackupsManager& manager, int32_t index, const std::wstring& what);
// Raises the refusal "the store has no such record" for an index outside the store.
void RequireRecordInStore(const TBackupsManager& manager, int32_t index);
// Runs the restore of record `index`. A record the store lacks, and any
// failure that is not already a refusal, raise the record's refusal, so
// every restore fails naming its record.
void RunRecordRestore(const TBackupsManager& manager, int32_t index, const std::function<void()>& restore);
// Raises the refusal when the record's file of that role does not hold what
// it held when the record was written: nothing is restored from a file cut
// short, edited or swapped.
void RequireRecordedFile(const TBackupsManager& manager, int32_t index, const std::wstring& role,
                         const std::wstring& path);
// The same for the bytes read from the file at path.
void RequireRecordedBytes(const TBackupsManager& manager, int32_t index, const std::wstring& role,
                          std::string_view bytes, const std::wstring& path);
// The record's "RootKey" when it names a root a repair writes records for.
std::optional<TRootKey> ReadRecordRootKey(const TBackupsManager& manager, int32_t index);
// The record's "View": 0 (the process's own) when absent or 0, else 256 or
// 512; empty for any other number.
std::optional<TRegistryView> ReadRecordView(const TBackupsManager& manager, int32_t index);

class TScanProduct : public TResultsLine {
public:
  // Done, or why the problem is still in place, in words for the user; a
  // key opened to everyone for it has its old list in the journal.
  virtual TExpected<void> Fix(TAccessListJournal& journal) = 0;
  // Writes the record into the manager, unsaved; false when there is nothing to record.
  virtual bool SaveBackup(TBackupsManager& manager) = 0;
  // After a Fix that failed: nothing was changed, so the record SaveBackup
  // wrote holds nothing needed (perhaps not even its data).
  virtual bool LeftAsItWas() const = 0;
  virtual std::wstring GetDescription() const = 0;
  // A short phrase for the user: why it was found.
  virtual std::wstring GetReason() const = 0;
  // Its kind in the user's words.
  virtual std::wstring GetTypeName() const = 0;
  virtual int32_t GetKind() const = 0;
  virtual TFindingFields Fields() const = 0;

  // RepairWithBackup in the run's store.
  TRepairOutcome Repair(TRunStore& store) final;
  // The line is the finding: its caption and the outcome say it all.
  std::vector<TRepairFailure> FailedFindings() const final { return {}; }
};

// The caption of a line that leads with `found`: "<found>: <reason>".
std::wstring CaptionWithReason(const std::wstring& found, const std::wstring& reason);

// The repair run's step for one line: record, save the store, Fix. Errors
// (the store, the system) become the outcome's words; a record that was
// saved stays, as it describes the state before the repair, unless Fix
// failed and left everything as it was: then it goes, with its folder.
TRepairOutcome RepairWithBackup(TScanProduct& problem, TBackupsManager& manager);

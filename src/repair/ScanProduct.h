#pragma once
// TScanProduct: one line of the results check list.
//
// Contract. The finder creates the problem and hands it to the window at
// once. The window asks GetCaption for the line's text, which says what was
// found and, after it, GetReason: why it was found. It repairs the line once
// during the repair run, on the user-interface thread, through
// RepairWithBackup: SaveBackup writes a record of what Fix will remove or
// overwrite into the backup store (false: there is nothing to record), the
// store is saved, then Fix repairs what it can and says whether the problem
// is gone; what it could not repair is left as it was. Fix never removes or
// overwrites anything that SaveBackup did not record. RestoreBackup puts a
// record back and raises ERestoreError when it cannot. A class that has no
// use for an operation leaves it to this base, which raises EAbstractCall.
#include "BackupsManagerUnit.h"
#include "registry/Registryx86x64.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class EAbstractCall : public std::logic_error {
public:
  explicit EAbstractCall(const char* operation) : std::logic_error(std::string("abstract call: ") + operation) {}
};

enum : int32_t { RegistryProblemKind = 1, FileProblemKind = 2 };

// What became of one problem in a repair run: repaired, or why not, in
// words for the user.
using TRepairOutcome = TExpected<void>;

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

class TScanProduct {
public:
  TScanProduct() = default;
  virtual ~TScanProduct() = default;
  TScanProduct(const TScanProduct&) = delete;
  TScanProduct& operator=(const TScanProduct&) = delete;

  // Done, or why the problem is still in place, in words for the user; a
  // key opened to everyone for it has its old list in the journal.
  virtual TExpected<void> Fix(TAccessListJournal&) { throw EAbstractCall("Fix"); }
  virtual bool SaveBackup(TBackupsManager&) { throw EAbstractCall("SaveBackup"); }
  virtual void RestoreBackup(TBackupsManager&, int32_t) { throw EAbstractCall("RestoreBackup"); }
  virtual std::wstring GetDescription() const { throw EAbstractCall("GetDescription"); }
  virtual std::wstring GetCaption() const { throw EAbstractCall("GetCaption"); }
  // A short phrase for the user; empty for a line that only groups others.
  virtual std::wstring GetReason() const { throw EAbstractCall("GetReason"); }
  virtual std::wstring GetTypeName() const { throw EAbstractCall("GetTypeName"); }
  virtual int32_t GetKind() const { throw EAbstractCall("GetKind"); }

  // Whether the results offer it chosen: one that may still serve the
  // system waits for the user to choose it.
  virtual bool CheckedAtFirst() const { return true; }
  // The key its repair removes whole, with every key and value below it,
  // for the question before a repair; empty when it removes none.
  virtual std::wstring WholeKeyRemoved() const { return {}; }
  // After a Fix that failed: nothing was changed, so the record SaveBackup
  // wrote holds nothing needed (perhaps not even its data).
  bool LeftAsItWas() const noexcept { return FLeftAsItWas; }

protected:
  // The caption of a line that leads with `found`: "<found>: <reason>".
  std::wstring CaptionWithReason(const std::wstring& found) const;

  bool FLeftAsItWas = false;
};

// The repair run's step for one line: record, save the store, Fix. Errors
// (the store, the system) become the outcome's words; a record that was
// saved stays, as it describes the state before the repair, unless Fix
// failed and left everything as it was: then it goes, with its folder.
TRepairOutcome RepairWithBackup(TScanProduct& problem, TBackupsManager& manager);

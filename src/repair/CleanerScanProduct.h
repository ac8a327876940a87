#pragma once
// A finding of the area scanners: a registry key or value found dangling,
// or a scheduled task whose program is gone. Findings are made on the scan
// thread, handed over once, and used on the user-interface thread
// afterwards. Each keeps the registry view in effect when it was found; a
// registry finding's repair and restore act in that view.
//
// Repair comes in two halves so that a group can write many records with
// one save of the store: Backup reads what goes whole, writes its data
// files and proves them, and records it in the manager (not yet saved); the
// caller saves the store; Delete removes what was recorded, and nothing
// else. Fix does all three for one problem. Nothing is deleted whose record
// is not on disk, and nothing is deleted that changed since its backup.
#include "BackupsManagerUnit.h"
#include "Deletion.h"
#include "ScanProduct.h"
#include "registry/Registryx86x64.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class TBackupResult {
  NothingToDo,  // the key or value is already gone: nothing to repair
  Recorded,     // a record is in the manager, ready to be saved
};

class TCleanerScanProduct {
public:
  TCleanerScanProduct(TRegistryView view, std::wstring reason) : View(view), Reason(std::move(reason)) {}
  virtual ~TCleanerScanProduct() = default;
  TCleanerScanProduct(const TCleanerScanProduct&) = delete;
  TCleanerScanProduct& operator=(const TCleanerScanProduct&) = delete;

  virtual std::wstring GetDescription() const = 0;
  // The class name written as the record's "Type".
  virtual std::wstring TypeName() const = 0;
  virtual TFindingFields Fields() const = 0;

  // Fails with why no backup could be made: then everything stays as it is.
  virtual TExpected<TBackupResult> Backup(TBackupsManager& manager) = 0;
  // After the record was saved; a key opened to everyone for it has its old
  // list in the journal.
  virtual TDeletion Delete(TAccessListJournal& journal) = 0;
  // Backup, save, Delete.
  TRepairOutcome Fix(TBackupsManager& manager);
  // The index of the record the last Backup made.
  int32_t RecordIndex() const noexcept { return FRecordIndex; }
  // The view flag in effect when the finding was made.
  const TRegistryView View;
  // What made it a finding, for the user: the missing path as it was tested
  // (after expansion), or "empty key".
  const std::wstring Reason;

protected:
  int32_t FRecordIndex = -1;
};

// A registry key or value to delete.
class TCleanerRegistryProduct : public TCleanerScanProduct {
public:
  TCleanerRegistryProduct(TRootKey rootKey, std::wstring key, TRegistryView view, std::wstring reason = {})
      : TCleanerScanProduct(view, std::move(reason)), RootKey(rootKey), Key(std::move(key)) {}

  // Puts the record's data back from its folder, once its files are proven
  // to be what the record's digests say; `exact` when the record was written
  // by this build. A value that is there again as the record holds it is
  // the restore; a key that is there again is added to when none of its
  // values or classes would change; anything else raises EExistsAgain,
  // naming it. Raises on any failure (ERestoreError for a file that is not
  // what went).
  virtual void RestoreBackup(const TBackupsManager& manager, int32_t index, const std::wstring& folder, bool exact) = 0;
  const TRootKey RootKey;
  // Below the root, without a leading backslash.
  const std::wstring Key;

protected:
  // The keys every cleaner record starts with after "Type" and "Desc", for
  // the key it removes; returns the record's folder. The view is always
  // written explicitly, so that a 32-bit and a 64-bit build sharing a store
  // restore into the same view.
  std::wstring StartRecord(TBackupsManager& manager, TRootKey root, const std::wstring& key, TRegistryView view);
  // The fields of a key or value of this kind.
  TFindingFields RegistryFields(const char* kind, std::optional<std::wstring> valueName) const;
};

// Repairs the problems with a record of each in the manager. Records are
// saved in batches that double in size: each save rewrites the whole store,
// so one save per problem would cost time growing with the square of their
// number. Every record is on disk before its key or value is deleted. Calls
// `between` after each step so a window can repaint. Returns the outcome
// of each problem; one that was already gone counts as repaired.
std::vector<TRepairOutcome> RepairWithBackups(const std::vector<TCleanerScanProduct*>& problems,
                                              TBackupsManager& manager, const std::function<void()>& between = {});

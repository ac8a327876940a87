#pragma once
// A registry key or value an area scanner found dangling. Records are made on
// the scan thread, handed over once, and used on the user-interface thread
// afterwards. Each keeps the registry view it was found in; its repair and
// its restore act in that view.
//
// Repair comes in two halves so that a group can write many records with
// one save of the store: Backup records what Delete will remove (in the
// manager, not yet saved); the caller saves the store; Delete removes it.
// Fix does all three for one problem. Nothing is deleted whose record is not
// on disk.
#include "BackupsManagerUnit.h"
#include "scan/Registryx86x64.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TBackupResult {
  NothingToDo,  // the key or value is already gone: nothing to repair
  Recorded,     // a record is in the manager, ready to be saved
  Failed,       // no backup could be made: leave everything as it is
};

class TCleanerScanProduct {
public:
  TCleanerScanProduct(TRootKey rootKey, std::wstring key, TRegistryView view)
      : RootKey(rootKey), Key(std::move(key)), View(view) {}
  virtual ~TCleanerScanProduct() = default;
  TCleanerScanProduct(const TCleanerScanProduct&) = delete;
  TCleanerScanProduct& operator=(const TCleanerScanProduct&) = delete;

  virtual std::wstring GetDescription() const = 0;
  // The class name written as the record's "Type".
  virtual std::wstring TypeName() const = 0;

  virtual TBackupResult Backup(TBackupsManager& manager) = 0;
  // After the record was saved: true when the key or value is gone.
  virtual bool Delete() = 0;
  // After a failed save of the store: undoes what Backup changed on the system.
  virtual void AbandonBackup() {}
  // Whether a record whose Delete failed still describes something removed.
  virtual bool KeepRecordAfterFailedDelete() const { return false; }
  // Backup, save, Delete; false when the problem is not repaired.
  bool Fix(TBackupsManager& manager);
  // The index of the record the last Backup made.
  int32_t RecordIndex() const noexcept { return FRecordIndex; }
  // Puts the record back; errors of the write propagate.
  virtual void RestoreBackup(TBackupsManager& manager, int32_t index) = 0;

  const TRootKey RootKey;
  // Below the root, without a leading backslash.
  const std::wstring Key;
  // The view flag in effect when the finding was made.
  const TRegistryView View;

protected:
  // The keys every cleaner record starts with after "Type" and "Desc".
  std::wstring StartRecord(TBackupsManager& manager);
  int32_t FRecordIndex = -1;
};

// Repairs the problems with a record of each in the manager. Records are
// saved in batches that double in size: each save rewrites the whole store,
// so one save per problem would cost time growing with the square of their
// number. Every record is on disk before its key or value is deleted. Calls
// `between` after each step so a window can repaint. Returns, per problem,
// whether it was repaired (or was already gone).
std::vector<bool> RepairWithBackups(const std::vector<TCleanerScanProduct*>& problems, TBackupsManager& manager,
                                    const std::function<void()>& between = {});

// Restores a record written by a cleaner problem, whichever kind it is;
// raises std::runtime_error for a record of another kind.
void RestoreCleanerRecord(TBackupsManager& manager, int32_t index);

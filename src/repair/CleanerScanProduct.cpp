/*
 * Drives the repair of cleaner findings in backup-then-delete batches, and writes the record start
 * shared by registry findings. RepairWithBackups backs up a batch and saves the store once. It
 * then deletes only what was recorded, and removes and re-saves records that proved unneeded.
 * StartRecord writes the common keys and remembers the record index used later to drop such a
 * record.
 */
#include "CleanerScanProduct.h"

#include "common/TextCodec.h"
#include "core/Logger.h"

#include <algorithm>
#include <memory>

TRepairOutcome TCleanerScanProduct::Fix(TBackupsManager& manager) { return RepairWithBackups({this}, manager).front(); }

std::vector<TRepairOutcome> RepairWithBackups(const std::vector<TCleanerScanProduct*>& problems,
                                              TBackupsManager& manager, const std::function<void()>& between) {
  // An entry is set only on failure; a problem that succeeds or needs nothing keeps its initial
  // outcome.
  std::vector<TRepairOutcome> outcomes(problems.size());
  const auto step = [&between] {
    if (between) between();
  };
  size_t batch = 1;
  // Batches grow 1, 2, 4, 8. With 10 problems they are [0,1), [1,3), [3,7) and [7,10): four saves
  // instead of ten.
  for (size_t first = 0; first < problems.size(); first += batch, batch *= 2) {
    const size_t end = std::min(problems.size(), first + batch);
    std::vector<size_t> recorded;
    for (size_t i = first; i < end; ++i) {
      // Comparing the record count after Backup shows whether a failed backup left an opened
      // record.
      const size_t recordsBefore = manager.Sections().size();
      TExpected<TBackupResult> backup = TBackupResult::NothingToDo;
      try {
        backup = problems[i]->Backup(manager);
      } catch (...) {
        // Any exception from Backup becomes a failed result, so one bad problem does not stop the
        // batch.
        backup = TExpected<TBackupResult>(std::current_exception());
      }
      if (!backup) {
        outcomes[i] = EUserError(backup.Why());
        // A record opened for a backup that failed holds nothing worth keeping.
        if (manager.Sections().size() > recordsBefore) manager.RemoveRecord(static_cast<int32_t>(recordsBefore));
      } else if (*backup == TBackupResult::Recorded) {
        recorded.push_back(i);
      }
      step();
    }
    // A batch with nothing recorded needs no save and deletes nothing.
    if (recorded.empty()) continue;
    try {
      manager.Save();
    } catch (const std::exception& error) {
      // No record reached the disk: nothing of this batch may be deleted.
      manager.DiscardChanges();
      for (size_t i : recorded) outcomes[i] = EUserError(L"the backup store could not be written: " + ErrorText(error));
      continue;
    }
    std::vector<int32_t> uselessRecords;
    for (size_t i : recorded) {
      TDeletion deleted = TDeleteResult::Deleted;
      try {
        deleted = problems[i]->Delete(manager.Journal());
      } catch (const std::exception& error) {
        // What a key delete had removed before it raised is in its record: keep it.
        deleted = EPartlyDeleted(ErrorText(error));
      }
      if (!deleted) outcomes[i] = EUserError(deleted.Why());
      // A record is useless when its item was already gone, or when deletion failed with anything
      // but EPartlyDeleted. A deleted or partly deleted item keeps its record.
      if (deleted ? *deleted == TDeleteResult::AlreadyGone : !deleted.FailedWith<EPartlyDeleted>())
        uselessRecords.push_back(problems[i]->RecordIndex());
      step();
    }
    if (uselessRecords.empty()) continue;
    // Highest index first, so no removal can move an index still waiting to be removed.
    std::sort(uselessRecords.rbegin(), uselessRecords.rend());
    for (int32_t index : uselessRecords) manager.RemoveRecord(index);
    try {
      manager.Save();
    } catch (const std::exception& error) {
      // They stay: restoring one writes back a value that is still there.
      manager.DiscardChanges();
      WriteLog(L"unneeded records stay: " + ErrorText(error));
    }
  }
  return outcomes;
}

std::wstring TCleanerRegistryProduct::StartRecord(TBackupsManager& manager, TRootKey root, const std::wstring& key,
                                              TRegistryView view) {
  FRecordIndex = manager.AddRecord(TypeName(), GetDescription());
  const auto [path, code] = manager.GetRecordFolder();
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(root));
  manager.SetRecordExactString(L"Key", key);
  // Without a view bit, the build's own view is written: 64-bit when pointers are 8 bytes, 32-bit
  // otherwise.
  const TRegistryView ownView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  manager.SetRecordInteger(L"View", static_cast<int32_t>((view & ViewBits) ? (view & ViewBits) : ownView));
  return path;
}

TFindingFields TCleanerRegistryProduct::RegistryFields(const char* kind, std::optional<std::wstring> valueName) const {
  std::wstring place = RootKeyName(RootKey) + L"\\" + Key;
  // The field list holds the kind, the labels "key" and "value", the full key path, the value name
  // and the view; the last two slots are empty.
  return {kind, "key", "value", std::move(place), std::move(valueName), View, std::nullopt, std::nullopt};
}

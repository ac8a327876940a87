#include "CleanerScanProduct.h"

#include "CleanerRegKeyProduct.h"
#include "CleanerRegValueProduct.h"
#include "common/TextCodec.h"

#include <stdexcept>

bool TCleanerScanProduct::Fix(TBackupsManager& manager) {
  const TBackupResult backup = Backup(manager);
  if (backup == TBackupResult::NothingToDo) return true;
  if (backup == TBackupResult::Failed) return false;
  try {
    manager.Save();
  } catch (const std::exception&) {
    manager.DiscardChanges();
    AbandonBackup();
    return false;
  }
  if (Delete()) return true;
  if (!KeepRecordAfterFailedDelete()) {
    manager.RemoveRecord(FRecordIndex);
    try {
      manager.Save();
    } catch (const std::exception&) {
      // The record stays: restoring it writes back what is still there.
      manager.DiscardChanges();
    }
  }
  return false;
}

std::wstring TCleanerScanProduct::StartRecord(TBackupsManager& manager) {
  FRecordIndex = manager.AddRecord(TypeName(), GetDescription());
  const auto [path, code] = manager.GetRecordFolder();
  manager.SetRecordString(L"Time", BackupTimeText());
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(RootKey));
  manager.SetRecordString(L"Key", Key);
  return path;
}

void RestoreCleanerRecord(TBackupsManager& manager, int32_t index) {
  const std::wstring type = manager.ReadRecordString(index, L"Type");
  const auto root = RootKeyFromValue(static_cast<uint32_t>(manager.ReadRecordInteger(index, L"RootKey")));
  if (!root) throw std::runtime_error("record " + std::to_string(index) + " names no root key");
  const std::wstring key = manager.ReadRecordString(index, L"Key");
  // Records written before the view was kept act in the process's own view.
  const auto view = static_cast<TRegistryView>(manager.ReadRecordInteger(index, L"View")) & ViewBits;
  if (type == L"TCleanerRegKeyProduct") {
    TCleanerRegKeyProduct(*root, key, view).RestoreBackup(manager, index);
  } else if (type == L"TCleanerRegValueProduct") {
    TCleanerRegValueProduct(*root, key, manager.ReadRecordString(index, L"Value"), view).RestoreBackup(manager, index);
  } else {
    throw std::runtime_error("records of type " + WideToUtf8(type) + " are not restored here");
  }
}

#include "CleanerRegKeyProduct.h"

TCleanerRegKeyProduct::TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view)
    : TCleanerScanProduct(rootKey, std::move(key), view) {}

std::wstring TCleanerRegKeyProduct::GetDescription() const { return RootKeyName(RootKey) + L"\\" + Key; }

void TCleanerRegKeyProduct::GrantTreeToEveryone() {
  // Parents before their children, so the children can be read; no recursion for deep trees.
  std::vector<std::wstring> pending{Key};
  while (!pending.empty()) {
    const std::wstring path = std::move(pending.back());
    pending.pop_back();
    TKeptSecurity kept;
    GrantKeyToEveryone(RootKey, path, View, kept);
    if (!kept.Empty()) FKept.emplace_back(path, std::move(kept));
    const auto children = RegistryGetKeyNames(RootKey, path, View);
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(path + L"\\" + *child);
  }
}

void TCleanerRegKeyProduct::PutAccessListsBack() {
  for (auto& [path, kept] : FKept) ApplyKeySecurity(RootKey, path, View, kept);
  FKept.clear();
}

TBackupResult TCleanerRegKeyProduct::Backup(TBackupsManager& manager) {
  if (!RegistryKeyExists(RootKey, Key, View)) return TBackupResult::NothingToDo;
  GrantTreeToEveryone();
  const std::wstring folder = StartRecord(manager);
  manager.SetRecordInteger(L"View", static_cast<int32_t>(View));
  const std::wstring hive = folder + L"backuped_key.dat";
  // A file left by a record that never reached the store would make the save fail.
  ::DeleteFileW(hive.c_str());
  if (!SaveKeyHive(RootKey, Key, hive, View)) {
    manager.RemoveRecord(FRecordIndex);
    PutAccessListsBack();
    return TBackupResult::Failed;
  }
  return TBackupResult::Recorded;
}

bool TCleanerRegKeyProduct::Delete() {
  const bool deleted = RegistryDeleteKey(RootKey, Key, View);
  if (deleted)
    FKept.clear();
  else
    PutAccessListsBack();  // no key may stay open to everyone
  return deleted;
}

void TCleanerRegKeyProduct::RestoreBackup(TBackupsManager& manager, int32_t index) {
  const std::wstring folder = manager.RecordFolderPath(manager.ReadRecordString(index, L"BackupFolder"));
  if (!RestoreKeyHive(RootKey, Key, folder + L"backuped_key.dat", View))
    throw ERegistryError(ERROR_CANTREAD, L"RestoreKeyHive", RootKeyName(RootKey) + L"\\" + Key);
}

#include "CleanerRegKeyProduct.h"

#include "Permissions.h"
#include "common/FileIO.h"

#include <map>

namespace {

constexpr wchar_t HiveFileName[] = L"backuped_key.dat";
constexpr wchar_t ExtraFileName[] = L"backuped_key_extra.dat";


}  // namespace

TCleanerRegKeyProduct::TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view)
    : TCleanerScanProduct(rootKey, std::move(key), view) {}

std::wstring TCleanerRegKeyProduct::GetDescription() const { return RootKeyName(RootKey) + L"\\" + Key; }

TBackupResult TCleanerRegKeyProduct::Backup(TBackupsManager& manager) {
  if (!RegistryKeyExists(RootKey, Key, View)) return TBackupResult::NothingToDo;
  try {
    FActing = RegistryLinkTarget(RootKey, Key, View).value_or(TKeyName{RootKey, Key, View});
    FTree = ReadKeyTree(FActing.Root, FActing.Path, FActing.View);
  } catch (const ERegistryError& error) {
    return BackupFailed(L"it cannot be read whole: " + error.Message());
  }
  const std::wstring folder = StartRecord(manager, FActing.Root, FActing.Path, FActing.View);
  const std::wstring hive = folder + HiveFileName;
  const LSTATUS saved = SaveKeyHive(FActing.Root, FActing.Path, hive, FActing.View);
  if (saved != ERROR_SUCCESS) return BackupFailed(L"it cannot be saved as a hive file: " + SystemErrorText(saved));
  TKeyTree inHive;
  try {
    inHive = ReadHiveFile(hive);
  } catch (const ERegistryError& error) {
    return BackupFailed(L"its saved hive file does not load: " + error.Message());
  }
  const std::wstring difference = MarkWhatTheHiveLacks(FTree, inHive);
  if (!difference.empty()) return BackupFailed(L"its saved hive file does not hold it: " + difference);
  const std::wstring extra = folder + ExtraFileName;
  const std::string bytes = EncodeKeyExtra(FTree);
  WriteFileFlushed(extra, bytes);
  if (ReadFileIfExists(extra) != bytes) return BackupFailed(L"its backup file does not read back as written");
  return TBackupResult::Recorded;
}

TDeleteResult TCleanerRegKeyProduct::Delete() {
  if (!RegistryKeyExists(FActing.Root, FActing.Path, FActing.View)) return TDeleteResult::AlreadyGone;
  // Every key first, before anything is deleted: deleting a subkey changes
  // its parent's time. A key whose time moved since its backup (a value
  // written, a subkey made) must stay.
  for (const auto& part : FTree) {
    const std::wstring path = TreeKeyPath(FActing.Path, part.Path);
    const auto opened = TRegistryKey::Open(FActing.Root, path, QueryAccess, FActing.View);
    const auto written = opened ? opened->LastWriteTime() : std::nullopt;
    if (!written || ::CompareFileTime(&*written, &part.LastWrite) != 0)
      return DeleteFailed(TDeleteResult::Failed, L"it changed since its backup (" + path + L")");
  }
  bool deletedAny = false;
  // Children before their parents: the tree is listed parents first.
  for (auto part = FTree.rbegin(); part != FTree.rend(); ++part) {
    const std::wstring path = TreeKeyPath(FActing.Path, part->Path);
    LSTATUS status = RegistryRemoveLeafKey(FActing.Root, path, FActing.View);
    if (status == ERROR_ACCESS_DENIED) {
      const TKeyOpenedToEveryone opening(FActing.Root, path, FActing.View);
      if (opening.Opened()) status = RegistryRemoveLeafKey(FActing.Root, path, FActing.View);
    }
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status != ERROR_SUCCESS)
      return DeleteFailed(deletedAny ? TDeleteResult::PartlyDeleted : TDeleteResult::Failed,
                          RootKeyName(FActing.Root) + L"\\" + path + L": " + SystemErrorText(status));
    deletedAny = true;
  }
  return TDeleteResult::Deleted;
}

void TCleanerRegKeyProduct::RestoreBackup(const std::wstring& folder, bool exact) {
  const std::wstring hive = folder + HiveFileName;
  // Everything is read and checked before anything is written.
  TKeyTree expected = ReadHiveFile(hive);
  TKeyTree extra;
  if (exact) {
    const auto bytes = ReadFileIfExists(folder + ExtraFileName);
    if (!bytes) throw EWin32Error(ERROR_FILE_NOT_FOUND, L"CreateFileW", folder + ExtraFileName);
    extra = DecodeKeyExtra(*bytes);
    for (const auto& part : extra)
      if (part.Volatile) expected.push_back(part);
  }
  const bool existed = RegistryKeyExists(RootKey, Key, View);
  try {
    if (!RestoreKeyHive(RootKey, Key, hive, View))
      throw ERegistryError(ERROR_CANTWRITE, L"RestoreKeyHive", GetDescription());
    RestoreKeyExtra(RootKey, Key, View, extra);
    // Access lists are compared only where the record kept them: a loaded hive's are the mount's own.
    std::map<std::wstring, const std::vector<BYTE>*> kept;
    for (const auto& part : extra) kept.emplace(part.Path, &part.AccessList);
    for (auto& part : expected) {
      const auto found = kept.find(part.Path);
      part.AccessList = found == kept.end() ? std::vector<BYTE>() : *found->second;
    }
    const std::wstring missing = FindMissingPart(expected, ReadKeyTree(RootKey, Key, View), exact);
    if (!missing.empty()) throw ERegistryError(ERROR_INVALID_DATA, L"RestoreKeyHive", GetDescription() + L": " + missing);
  } catch (...) {
    // A key this restore made and could not fill is taken away again; its record still holds everything.
    if (!existed) RegistryDeleteKey(RootKey, Key, View);
    throw;
  }
}

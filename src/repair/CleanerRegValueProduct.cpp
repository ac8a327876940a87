#include "CleanerRegValueProduct.h"

#include "Permissions.h"
#include "app/LanguageManager.h"
#include "common/FileIO.h"

#include <cstring>

namespace {

void WriteValueFile(const std::wstring& path, const TRegistryValue& value) {
  std::string bytes(8 + value.Data.size(), '\0');
  const uint32_t type = value.Type, size = static_cast<uint32_t>(value.Data.size());
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &size, 4);
  if (!value.Data.empty()) std::memcpy(bytes.data() + 8, value.Data.data(), value.Data.size());
  WriteFileFlushed(path, bytes);
}

TRegistryValue ReadValueFile(const std::wstring& path) {
  const auto bytes = ReadFileIfExists(path);
  if (!bytes) throw EWin32Error(ERROR_FILE_NOT_FOUND, L"CreateFileW", path);
  uint32_t header[2] = {};
  // A size larger than what follows the header is a damaged file.
  if (bytes->size() < sizeof header) throw EWin32Error(ERROR_HANDLE_EOF, L"ReadFile", path);
  std::memcpy(header, bytes->data(), sizeof header);
  if (header[1] > bytes->size() - sizeof header) throw EWin32Error(ERROR_HANDLE_EOF, L"ReadFile", path);
  TRegistryValue value;
  value.Type = header[0];
  value.Data.assign(bytes->begin() + sizeof header, bytes->begin() + sizeof header + header[1]);
  return value;
}

}  // namespace

TCleanerRegValueProduct::TCleanerRegValueProduct(TRootKey rootKey, std::wstring key, std::wstring valueName,
                                                 TRegistryView view)
    : TCleanerScanProduct(rootKey, std::move(key), view), ValueName(std::move(valueName)) {}

std::wstring TCleanerRegValueProduct::GetDescription() const {
  return LangManager().FormatConstant(L"Reg_value_desc", {ValueName, RootKeyName(RootKey), Key});
}

TBackupResult TCleanerRegValueProduct::Backup(TBackupsManager& manager) {
  const auto content = RegistryReadValue(RootKey, Key, ValueName, View);
  if (!content) return TBackupResult::NothingToDo;
  const std::wstring folder = StartRecord(manager);
  manager.SetRecordString(L"Value", ValueName);
  manager.SetRecordInteger(L"View", static_cast<int32_t>(View));
  try {
    WriteValueFile(folder + L"backuped_value.dat", *content);
  } catch (const EWin32Error&) {
    manager.RemoveRecord(FRecordIndex);
    return TBackupResult::Failed;
  }
  return TBackupResult::Recorded;
}

bool TCleanerRegValueProduct::Delete() {
  if (RegistryDeleteValue(RootKey, Key, ValueName, View)) return true;
  // Refused: once more with the key opened to everyone, then its old list back.
  TKeptSecurity kept;
  bool deleted = false;
  if (GrantKeyToEveryone(RootKey, Key, View, kept)) deleted = RegistryDeleteValue(RootKey, Key, ValueName, View);
  ApplyKeySecurity(RootKey, Key, View, kept);
  return deleted;
}

void TCleanerRegValueProduct::RestoreBackup(TBackupsManager& manager, int32_t index) {
  // A value is never restored into a missing key, and the key is not created.
  if (!RegistryKeyExists(RootKey, Key, View)) return;
  const std::wstring folder = manager.RecordFolderPath(manager.ReadRecordString(index, L"BackupFolder"));
  const TRegistryValue value = ReadValueFile(folder + L"backuped_value.dat");
  // False: the key would not open for writing.
  const auto write = [&] { return RegistryWriteValue(RootKey, Key, ValueName, value, View); };
  bool written = false;
  try {
    written = write();
  } catch (const ERegistryError&) {
    // refused: the second try below opens the key to everyone first
  }
  if (written) return;
  TKeptSecurity kept;
  if (GrantKeyToEveryone(RootKey, Key, View, kept)) {
    try {
      written = write();
    } catch (...) {
      ApplyKeySecurity(RootKey, Key, View, kept);
      throw;
    }
  }
  ApplyKeySecurity(RootKey, Key, View, kept);
  if (!written) throw ERegistryError(ERROR_ACCESS_DENIED, L"RegSetValueExW", GetDescription());
}

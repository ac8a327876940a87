/*
 * Backs up, deletes and restores one registry value as a raw file made of an eight-byte header
 * followed by the data. Backup reads the value into FContent, starts a record, writes the file,
 * checks that it reads back the same and records its digest. Delete removes the value only while
 * it still equals FContent. When refused, it tries once more with the key opened to everyone.
 * RestoreBackup proves the file against the digest, decodes it and writes the value back, creating
 * the key if it is gone.
 */
#include "CleanerRegValueProduct.h"

#include "KeyOpening.h"
#include "registry/KeyInPlace.h"
#include "core/LanguageManager.h"
#include "common/FileIO.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

// Type, then size, each copied as a host-order uint32. For example, a REG_DWORD (type 4) with 4
// data bytes gives 12 bytes: 04 00 00 00, 04 00 00 00, then the data.
std::string ValueFileBytes(const TRegistryValue& value) {
  std::string bytes(8 + value.Data.size(), '\0');
  const uint32_t type = value.Type, size = static_cast<uint32_t>(value.Data.size());
  std::memcpy(bytes.data(), &type, 4);
  std::memcpy(bytes.data() + 4, &size, 4);
  if (!value.Data.empty()) std::memcpy(bytes.data() + 8, value.Data.data(), value.Data.size());
  return bytes;
}

// Refuses a file that is missing, shorter than the 8-byte header, or whose stated size differs
// from the bytes after it. For example, a 12-byte file stating size 4 passes; stating 5 fails.
TRegistryValue DecodeValueFile(const std::optional<std::string>& bytes, const std::wstring& path,
                               const TBackupsManager& manager, int32_t index) {
  if (!bytes) throw RestoreRefusal(manager, index, L"its file " + path + L" is missing");
  uint32_t header[2] = {};
  // A size other than what follows the header is a damaged file.
  if (bytes->size() < sizeof header) throw RestoreRefusal(manager, index, L"its file " + path + L" is cut short");
  std::memcpy(header, bytes->data(), sizeof header);
  if (header[1] != bytes->size() - sizeof header)
    throw RestoreRefusal(manager, index, L"its file " + path + L" does not hold the size it names");
  TRegistryValue value;
  value.Type = header[0];
  value.Data.assign(bytes->begin() + sizeof header, bytes->end());
  return value;
}

}  // namespace

TCleanerRegValueProduct::TCleanerRegValueProduct(TRootKey rootKey, std::wstring key, std::wstring valueName,
                                                 TRegistryView view, std::wstring reason)
    : TCleanerRegistryProduct(rootKey, std::move(key), view, std::move(reason)), ValueName(std::move(valueName)) {}

std::wstring TCleanerRegValueProduct::GetDescription() const {
  return LangManager().Format(TTextId::RegValueDesc, {ValueName, RootKeyName(RootKey), Key});
}

LSTATUS TCleanerRegValueProduct::ReadValue(TRegistryValue& value) const {
  LSTATUS status = ERROR_SUCCESS;
  // When the key cannot be opened, the status the opening left is returned in place of a query
  // result.
  const auto opened = OpenKeyInPlace(RootKey, Key, QueryAccess, View, &status);
  return opened ? opened->QueryValue(ValueName, value) : status;
}

TExpected<TBackupResult> TCleanerRegValueProduct::Backup(TBackupsManager& manager) {
  const LSTATUS status = ReadValue(FContent);
  if (status == ERROR_FILE_NOT_FOUND) return TBackupResult::NothingToDo;
  if (status != ERROR_SUCCESS) return EUserError(L"it cannot be read: " + SystemErrorText(status), status);
  const std::wstring folder = StartRecord(manager, RootKey, Key, View);
  // The exact-text encoding lets a name holding any UTF-16 come back whole.
  manager.SetRecordExactString(L"Value", ValueName);
  const std::wstring file = folder + L"backuped_value.dat";
  const std::string bytes = ValueFileBytes(FContent);
  WriteNewFile(file, bytes);
  // A mismatch fails the backup, and RepairWithBackups then drops the record opened for it.
  if (ReadOwnFile(file) != bytes) return EUserError(L"its backup file does not read back as written");
  manager.SetRecordDigest(L"Data", DigestOfBytes(bytes, file));
  return TBackupResult::Recorded;
}

TDeletion TCleanerRegValueProduct::Delete(TAccessListJournal& journal) {
  try {
    TRegistryValue now;
    LSTATUS status = ReadValue(now);
    // A value gone since its backup counts as done; the caller then drops its record.
    if (status == ERROR_FILE_NOT_FOUND) return TDeleteResult::AlreadyGone;
    if (status != ERROR_SUCCESS) return EUserError(L"it cannot be read: " + SystemErrorText(status), status);
    // Type and data are compared with what Backup read, so a changed value is never deleted under
    // an old backup.
    if (now != FContent) return EUserError(L"it changed since its backup");
    // Each attempt opens its own handle, so the retry sees the access list as changed.
    const auto deleteValue = [this] {
      LSTATUS opening = ERROR_SUCCESS;
      const auto key = OpenKeyInPlace(RootKey, Key, KEY_SET_VALUE, View, &opening);
      return key ? DeleteValueOf(key->Handle(), ValueName) : opening;
    };
    status = deleteValue();
    // Only a refusal retries, and only after Opened confirms the key's list was changed.
    if (status == ERROR_ACCESS_DENIED) {
      const TKeyOpenedToEveryone opening(journal, RootKey, Key, View);
      if (opening.Opened()) status = deleteValue();
    }
    if (status == ERROR_SUCCESS) return TDeleteResult::Deleted;
    return EUserError(SystemErrorText(status), status);
  } catch (const ERegistryLink& error) {
    return EUserError(error.Message());
  }
}

void TCleanerRegValueProduct::RestoreBackup(const TBackupsManager& manager, int32_t index, const std::wstring& folder,
                                            bool) {
  // Read once: the bytes proven are the bytes written back.
  const std::wstring file = folder + L"backuped_value.dat";
  const auto bytes = ReadOwnFile(file);
  // The digest is checked only when the file exists; a missing file is refused by the decode
  // below.
  if (bytes) RequireRecordedBytes(manager, index, L"Data", *bytes, file);
  const TRegistryValue value = DecodeValueFile(bytes, file, manager, index);
  // One handle reads what is there, writes and reads back; the key is made when it is gone.
  const auto putBack = [&]() -> LSTATUS {
    LSTATUS status = ERROR_SUCCESS;
    auto key = OpenKeyInPlace(RootKey, Key, QueryAccess | KEY_SET_VALUE, View, &status);
    // Only a key that is gone is created; any other opening failure returns its status, so access
    // denied can still retry.
    if (!key && status == ERROR_FILE_NOT_FOUND) key = CreateKeyInPlace(RootKey, Key, QueryAccess | KEY_SET_VALUE, View);
    if (!key) return status;
    TRegistryValue now;
    status = key->QueryValue(ValueName, now);
    if (status == ERROR_SUCCESS) {
      // A value already holding the recorded data counts as restored; other content raises rather
      // than being overwritten.
      if (now == value) return ERROR_SUCCESS;
      throw EExistsAgain(GetDescription());
    }
    if (status != ERROR_FILE_NOT_FOUND) return status;
    status = SetValueOf(key->Handle(), ValueName, value.Type, value.Data.data(), static_cast<DWORD>(value.Data.size()));
    if (status != ERROR_SUCCESS) return status;
    // Read back through the same handle that wrote it, so the check sees this write.
    status = key->QueryValue(ValueName, now);
    if (status != ERROR_SUCCESS) throw ERegistryError(status, L"RegQueryValueExW", GetDescription());
    if (now != value)
      throw RestoreRefusal(manager, index, L"the value written does not read back as the record holds it");
    return ERROR_SUCCESS;
  };
  LSTATUS status = putBack();
  if (status == ERROR_ACCESS_DENIED) {
    // Refused: once more with the key opened to everyone, which gets its own list back after.
    const TKeyOpenedToEveryone opening(manager.Journal(), RootKey, Key, View);
    if (opening.Opened()) status = putBack();
  }
  // Any status still failing, including access denied after the retry, is raised.
  if (status != ERROR_SUCCESS) throw ERegistryError(status, L"RegSetValueExW", GetDescription());
}

#include "RecordSeal.h"

#include "BackupsManagerUnit.h"
#include "KeyAccessList.h"
#include "StoreAccess.h"
#include "common/Digest.h"
#include "common/UniqueHandle.h"
#include "registry/Registryx86x64.h"

#include <sddl.h>

namespace {

constexpr wchar_t SecretValue[] = L"RecordSealKey";
constexpr size_t SecretSize = 32;
// Reading or handing out the right to read.
constexpr ACCESS_MASK ReadingRights =
    KEY_QUERY_VALUE | KEY_SET_VALUE | WRITE_DAC | WRITE_OWNER | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;

std::wstring Shown() { return FullKeyName(TRootKey::LocalMachine, RecordSealKeyPath); }

EBackupStoreError Refusal(const std::wstring& why) {
  return EBackupStoreError(L"The key that seals backup records, " + Shown() + L", " + why);
}

bool IsAdministratorsOrSystem(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

// Whether only Administrators and SYSTEM may read the key or change who may.
bool OnlyAdministratorsRead(HKEY key) {
  std::vector<BYTE> descriptor;
  if (ReadKeyAccessList(key, descriptor) != ERROR_SUCCESS) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.data(), &present, &list, &defaulted) || !present || list == nullptr)
    return false;
  return FirstOtherAllowed(list, ReadingRights, IsAdministratorsOrSystem) == nullptr;
}

}  // namespace

std::vector<BYTE> RecordSealSecret() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    throw Refusal(L"cannot be made: " + SystemErrorText(::GetLastError()));
  const TLocalMemory owner(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  TKeyHandle key;
  const LSTATUS status =
      ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, RecordSealKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE | READ_CONTROL | KEY_WOW64_64KEY, &attributes, key.Put(), nullptr);
  if (status != ERROR_SUCCESS)
    throw Refusal(L"cannot be opened: " + SystemErrorText(status) + L" Backups are made and restored by administrators.");
  if (!OnlyAdministratorsRead(key.Get()))
    throw Refusal(L"may be read or changed by others than Administrators and SYSTEM, so a seal made with it proves "
                  L"nothing. Delete that key as an administrator: a new one is made, and records sealed before then "
                  L"restore only as records of an older Pathmender.");
  TRegistryValue value;
  if (QueryValueOf(key.Get(), SecretValue, value) == ERROR_SUCCESS && value.Type == REG_BINARY &&
      value.Data.size() == SecretSize)
    return value.Data;
  const std::vector<BYTE> secret = RandomBytes(SecretSize);
  const LSTATUS written = SetValueOf(key.Get(), SecretValue, REG_BINARY, secret.data(), SecretSize);
  if (written != ERROR_SUCCESS) throw Refusal(L"cannot be written: " + SystemErrorText(written));
  return secret;
}

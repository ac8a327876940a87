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
// Two first runs at once would each make a secret, and the records sealed
// with the one overwritten would never restore.
constexpr wchar_t MakingMutex[] = L"Global\\PathmenderRecordSealKey";
constexpr DWORD MakingWait = 30000;
// Reading or handing out the right to read.
constexpr ACCESS_MASK ReadingRights =
    KEY_QUERY_VALUE | KEY_SET_VALUE | WRITE_DAC | WRITE_OWNER | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;

EBackupStoreError Refusal(const std::wstring& keyPath, const std::wstring& why) {
  return EBackupStoreError(L"The key that seals backup records, " + FullKeyName(TRootKey::LocalMachine, keyPath) +
                           L", " + why);
}

// The same for a failed call: the system's words and its code.
EBackupStoreError Refusal(const std::wstring& keyPath, const std::wstring& why, DWORD code,
                          const std::wstring& after = {}) {
  return EBackupStoreError(Refusal(keyPath, why + SystemErrorText(code) + after).Message(), code);
}

// Whether only Administrators and SYSTEM may read the key or change who may.
bool OnlyAdministratorsRead(HKEY key, const std::wstring& shownName) {
  auto descriptor = ReadKeyAccessList(key, shownName);
  if (!descriptor) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor->data(), &present, &list, &defaulted) || !present || list == nullptr)
    return false;
  return FirstOtherAllowed(list, ReadingRights, IsAdministratorsOrSystem) == nullptr;
}

// Held while the secret is read or made, so only one process makes it.
class TMakingLock {
public:
  explicit TMakingLock(const std::wstring& keyPath) : FMutex(::CreateMutexW(nullptr, FALSE, MakingMutex)) {
    if (!FMutex) throw Refusal(keyPath, L"cannot be guarded while it is made: ", ::GetLastError());
    const DWORD waited = ::WaitForSingleObject(FMutex.Get(), MakingWait);
    // An abandoned hold still hands over the mutex; the registry is as that process left it.
    if (waited == WAIT_TIMEOUT)
      throw Refusal(keyPath, L"is being made by another program that has not finished in 30 seconds.");
    if (waited == WAIT_FAILED) throw Refusal(keyPath, L"cannot be guarded while it is made: ", ::GetLastError());
  }
  ~TMakingLock() { ::ReleaseMutex(FMutex.Get()); }
  TMakingLock(const TMakingLock&) = delete;
  TMakingLock& operator=(const TMakingLock&) = delete;

private:
  TKernelHandle FMutex;
};

}  // namespace

std::vector<BYTE> RecordSealSecret(const std::wstring& keyPath) {
  const TMakingLock making(keyPath);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;CI;KA;;;BA)(A;CI;KA;;;SY)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
    throw Refusal(keyPath, L"cannot be made: ", ::GetLastError());
  const TLocalMemory owner(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  TKeyHandle key;
  const LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_QUERY_VALUE | KEY_SET_VALUE | READ_CONTROL | KEY_WOW64_64KEY,
                                           &attributes, key.Put(), nullptr);
  if (status != ERROR_SUCCESS)
    throw Refusal(keyPath, L"cannot be opened: ", status, L" Backups are made and restored by administrators.");
  if (!OnlyAdministratorsRead(key.Get(), FullKeyName(TRootKey::LocalMachine, keyPath)))
    throw Refusal(keyPath,
                  L"may be read or changed by others than Administrators and SYSTEM, so a seal made with it proves "
                  L"nothing. Delete that key as an administrator: a new one is made, and records sealed before then "
                  L"restore only as records of an older Pathmender.");
  TRegistryValue value;
  if (QueryValueOf(key.Get(), SecretValue, value) == ERROR_SUCCESS && value.Type == REG_BINARY &&
      value.Data.size() == SecretSize)
    return value.Data;
  const std::vector<BYTE> secret = RandomBytes(SecretSize);
  const LSTATUS written = SetValueOf(key.Get(), SecretValue, REG_BINARY, secret.data(), SecretSize);
  if (written != ERROR_SUCCESS) throw Refusal(keyPath, L"cannot be written: ", written);
  return secret;
}

#include "Permissions.h"

#include "common/UniqueHandle.h"

namespace {

// Loaded at run time: RegCopyTreeW exists from Vista on.
using TRegCopyTreeW = LSTATUS(WINAPI*)(HKEY, LPCWSTR, HKEY);

TRegCopyTreeW CopyTreeFunction() {
  static const auto function = [] {
    const HMODULE advapi = ::GetModuleHandleW(L"advapi32.dll");
    return advapi ? reinterpret_cast<TRegCopyTreeW>(reinterpret_cast<void*>(::GetProcAddress(advapi, "RegCopyTreeW")))
                  : nullptr;
  }();
  return function;
}

TKeyHandle OpenKey(TRootKey root, const std::wstring& key, REGSAM access) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(RootKeyHandle(root), key.c_str(), 0, access, &opened) != ERROR_SUCCESS) return TKeyHandle();
  return TKeyHandle(opened);
}

// A hive mounted under HKEY_USERS for as long as the object lives.
class TMountedHive {
public:
  // A name of its own per restore: a hive left mounted by an interrupted run must not block the next.
  explicit TMountedHive(const std::wstring& file)
      : FName(L"PathmenderRestore-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
              std::to_wstring(::GetTickCount64())) {
    FMounted = ::RegLoadKeyW(HKEY_USERS, FName.c_str(), file.c_str()) == ERROR_SUCCESS;
  }
  ~TMountedHive() {
    if (FMounted) ::RegUnLoadKeyW(HKEY_USERS, FName.c_str());
  }
  TMountedHive(const TMountedHive&) = delete;
  TMountedHive& operator=(const TMountedHive&) = delete;
  bool Mounted() const noexcept { return FMounted; }
  const std::wstring& Name() const noexcept { return FName; }

private:
  std::wstring FName;
  bool FMounted = false;
};

}  // namespace

DWORD SetPrivilege(const wchar_t* name, bool enable, bool& wasEnabled) {
  wasEnabled = true;
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), MAXIMUM_ALLOWED, &token)) return ::GetLastError();
  const TKernelHandle owner(token);
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  if (!::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return ::GetLastError();
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous = {};
  DWORD previousSize = sizeof previous;
  if (!::AdjustTokenPrivileges(token, FALSE, &privileges, sizeof previous, &previous, &previousSize))
    return ::GetLastError();
  // No previous state listed: the adjustment changed nothing, so it was already as asked.
  wasEnabled = previous.PrivilegeCount == 0 || (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
  return 0;
}

TPrivilegeBracket::TPrivilegeBracket(const wchar_t* name) : FName(name) {
  FActive = SetPrivilege(name, true, FWasEnabled) == 0;
}

TPrivilegeBracket::~TPrivilegeBracket() {
  bool ignored = false;
  if (FActive && !FWasEnabled) SetPrivilege(FName, false, ignored);
}

bool GrantKeyToEveryone(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  const TKeyHandle opened = OpenKey(root, key, READ_CONTROL | WRITE_DAC | (view & ViewBits));
  if (!opened) return false;
  DWORD size = 0;
  if (::RegGetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER)
    return false;
  std::vector<BYTE> descriptor(size + 4);
  size = static_cast<DWORD>(descriptor.size());
  if (::RegGetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, descriptor.data(), &size) != ERROR_SUCCESS)
    return false;
  kept.Keep(std::move(descriptor));
  SECURITY_DESCRIPTOR everyone;
  if (!::InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE))
    return false;
  return ::RegSetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, &everyone) == ERROR_SUCCESS;
}

bool ApplyKeySecurity(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  if (kept.Empty()) return false;
  const TKeyHandle opened = OpenKey(root, key, READ_CONTROL | WRITE_DAC | (view & ViewBits));
  const bool applied =
      opened && ::RegSetKeySecurity(opened.Get(), DACL_SECURITY_INFORMATION, kept.Get()) == ERROR_SUCCESS;
  kept.Release();
  return applied;
}

bool SaveKeyHive(TRootKey root, const std::wstring& key, const std::wstring& file, TRegistryView view) {
  // Windows refuses to save over a file, Wine overwrites it: never touch one.
  if (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const TPrivilegeBracket backup(L"SeBackupPrivilege");
  if (!backup.Active()) return false;
  const TKeyHandle opened = OpenKey(root, key, MAXIMUM_ALLOWED | (view & ViewBits));
  return opened && ::RegSaveKeyW(opened.Get(), file.c_str(), nullptr) == ERROR_SUCCESS;
}

bool RestoreKeyHive(TRootKey root, const std::wstring& key, const std::wstring& file, TRegistryView view) {
  const TPrivilegeBracket backup(L"SeBackupPrivilege");
  const TPrivilegeBracket restore(L"SeRestorePrivilege");
  if (!backup.Active() || !restore.Active()) return false;
  if (!RegistryKeyExists(root, key, view)) RegistryCreateKey(root, key, view);
  const TKeyHandle target = OpenKey(root, key, KEY_ALL_ACCESS | (view & ViewBits));
  if (!target) return false;
  const TRegCopyTreeW copyTree = CopyTreeFunction();
  // Without RegCopyTreeW (before Vista) the system's own restore is used; it
  // replaces the key's content instead of copying over it.
  if (copyTree == nullptr) return ::RegRestoreKeyW(target.Get(), file.c_str(), 0) == ERROR_SUCCESS;
  // Load the file under a temporary name and copy it in: this works where
  // RegRestoreKeyW is only a stub, and never removes what the key holds now.
  const TMountedHive hive(file);
  if (!hive.Mounted()) return false;
  const TKeyHandle source = [&] {
    HKEY opened = nullptr;
    ::RegOpenKeyExW(HKEY_USERS, hive.Name().c_str(), 0, KEY_READ, &opened);
    return TKeyHandle(opened);
  }();
  return source && copyTree(source.Get(), nullptr, target.Get()) == ERROR_SUCCESS;
}

#include "HiveFiles.h"

#include "common/UniqueHandle.h"
#include "common/Win32Error.h"
#include "core/Logger.h"

#include <cwchar>
#include <iterator>
#include <vector>

TMountedHive::TMountedHive(const std::wstring& file)
    // A name of its own per mount: a hive left mounted by an interrupted run must not block the next.
    : FName(L"Pathmender-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()) +
            L"-" + std::to_wstring(reinterpret_cast<uintptr_t>(this))) {
  // Without the privileges the system refuses it, with its own reason.
  FStatus = ::RegLoadKeyW(HKEY_USERS, FName.c_str(), file.c_str());
}

TMountedHive::~TMountedHive() {
  if (FStatus == ERROR_SUCCESS) ::RegUnLoadKeyW(HKEY_USERS, FName.c_str());
}

void UnloadHivesOfEndedRuns() {
  const std::wstring prefix = L"Pathmender-";
  std::vector<std::wstring> ended;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(std::size(name));
    const LSTATUS status = ::RegEnumKeyExW(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    const std::wstring mount(name, length);
    if (mount.rfind(prefix, 0) != 0) continue;
    wchar_t* end = nullptr;
    const unsigned long process = std::wcstoul(mount.c_str() + prefix.size(), &end, 10);
    if (end == mount.c_str() + prefix.size() || *end != L'-' || process == ::GetCurrentProcessId()) continue;
    // A process that still runs may still read it: only the mount of one that
    // is gone (no such process) or has ended goes; one that cannot be asked stays.
    const TKernelHandle running(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process)));
    const bool gone = running ? ::WaitForSingleObject(running.Get(), 0) == WAIT_OBJECT_0
                              : ::GetLastError() == ERROR_INVALID_PARAMETER;
    if (gone) ended.push_back(mount);
  }
  if (ended.empty()) return;
  const TPrivilegeBracket backup(L"SeBackupPrivilege");
  const TPrivilegeBracket restore(L"SeRestorePrivilege");
  for (const std::wstring& mount : ended) {
    const LSTATUS status = ::RegUnLoadKeyW(HKEY_USERS, mount.c_str());
    WriteLog(status == ERROR_SUCCESS
                 ? L"Unloaded HKEY_USERS\\" + mount + L", which a run that ended early left mounted."
                 : L"HKEY_USERS\\" + mount + L" cannot be unloaded: " + SystemErrorText(status));
  }
}

TExpected<void> SaveKeyHive(TRootKey root, const std::wstring& key, const std::wstring& file, TRegistryView view) {
  // Windows refuses to save over a file, Wine overwrites it: never touch one.
  if (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return EUserError(file + L" is there already");
  // Without the privilege the system refuses the save, with its own reason.
  const TPrivilegeBracket backup(L"SeBackupPrivilege");
  LSTATUS status = ERROR_SUCCESS;
  const auto opened = TRegistryKey::Open(root, key, MAXIMUM_ALLOWED, view & ViewBits, &status);
  if (!opened) return ERegistryError(status, L"RegOpenKeyExW", FullKeyName(root, key));
  status = ::RegSaveKeyW(opened->Handle(), file.c_str(), nullptr);
  if (status != ERROR_SUCCESS) return ERegistryError(status, L"RegSaveKeyW", file);
  return {};
}

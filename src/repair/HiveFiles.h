#pragma once
// A key with its subtree saved as a hive file, and hive files mounted under
// HKEY_USERS to be read. Nothing here raises: the results say what happened.
#include "Privileges.h"
#include "common/Expected.h"
#include "common/WinApi.h"
#include "registry/Registryx86x64.h"

#include <string>

// A hive file mounted under HKEY_USERS for as long as the object lives,
// under a name of its own, with the privileges that needs.
class TMountedHive {
public:
  explicit TMountedHive(const std::wstring& file);
  ~TMountedHive();
  TMountedHive(const TMountedHive&) = delete;
  TMountedHive& operator=(const TMountedHive&) = delete;
  // 0 when mounted, else the system's reason.
  LSTATUS Status() const noexcept { return FStatus; }
  // The mount point below HKEY_USERS.
  const std::wstring& Name() const noexcept { return FName; }

private:
  TPrivilegeBracket FBackup{L"SeBackupPrivilege"};
  TPrivilegeBracket FRestore{L"SeRestorePrivilege"};
  std::wstring FName;
  LSTATUS FStatus;
};

// Unloads the hives a Pathmender process that has ended left mounted under
// HKEY_USERS (killed while it read a saved hive), and logs each.
void UnloadHivesOfEndedRuns();

// Saves the key and its subtree into a new hive file; fails with the
// system's reason, or when the file is there already (it is left alone).
TExpected<void> SaveKeyHive(TRootKey root, const std::wstring& key, const std::wstring& file, TRegistryView view);

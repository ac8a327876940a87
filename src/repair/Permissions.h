#pragma once
// Privileges of the process, access lists of registry keys, and saving a
// key with its subtree as a hive file and mounting one. Nothing here raises: the
// results say what happened.
#include "common/HiddenCommand.h"
#include "common/WinApi.h"
#include "registry/Registryx86x64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Switches one privilege of the process on or off; tells whether it was on
// before. Returns 0 or the Windows error code.
DWORD SetPrivilege(const wchar_t* name, bool enable, bool& wasEnabled);

// Holds a privilege on for its lifetime and switches it off again at the end
// only when it was off before.
class TPrivilegeBracket {
public:
  explicit TPrivilegeBracket(const wchar_t* name);
  ~TPrivilegeBracket();
  TPrivilegeBracket(const TPrivilegeBracket&) = delete;
  TPrivilegeBracket& operator=(const TPrivilegeBracket&) = delete;
  // False when the privilege could not be switched on: skip the work.
  bool Active() const noexcept { return FActive; }

private:
  const wchar_t* FName;
  bool FActive = false;
  bool FWasEnabled = true;
};

// A key's access list as it was before GrantKeyToEveryone (a self-relative
// security descriptor); empty when nothing was kept.
class TKeptSecurity {
public:
  bool Empty() const noexcept { return FDescriptor.empty(); }
  const std::vector<BYTE>& Descriptor() const noexcept { return FDescriptor; }
  void Keep(std::vector<BYTE> descriptor) { FDescriptor = std::move(descriptor); }
  void Release() noexcept {
    FDescriptor.clear();
    JournalEntry.reset();
  }
  // Its entry in the active access-list journal, while it has one.
  std::optional<uint64_t> JournalEntry;

private:
  std::vector<BYTE> FDescriptor;
};

// Gives everyone every right on the key (a NULL access list) and keeps the
// old list, in the active access-list journal too (when the journal cannot
// be written, the list stays as it is). View is 0 or KEY_WOW64_64KEY /
// KEY_WOW64_32KEY.
bool GrantKeyToEveryone(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept);
// Writes the kept list back; false when nothing was kept or it cannot be
// written. Its journal entry is cleared when it is back or the key is gone.
bool ApplyKeySecurity(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept);

// A key opened to everyone for as long as the object lives: a repair opens
// a key only right before the one change that needs it, and every way out,
// an exception included, gives the key its old list back if it still exists.
class TKeyOpenedToEveryone {
public:
  TKeyOpenedToEveryone(TRootKey root, std::wstring key, TRegistryView view);
  ~TKeyOpenedToEveryone();
  TKeyOpenedToEveryone(const TKeyOpenedToEveryone&) = delete;
  TKeyOpenedToEveryone& operator=(const TKeyOpenedToEveryone&) = delete;
  // False when the list could not be changed: retrying is pointless.
  bool Opened() const noexcept { return FOpened; }
  // The list the key had before, which it gets back.
  const std::vector<BYTE>& KeptAccessList() const noexcept { return FKept.Descriptor(); }

private:
  TRootKey FRoot;
  std::wstring FKey;
  TRegistryView FView;
  TKeptSecurity FKept;
  bool FOpened = false;
};

// The key's access list as a self-relative descriptor holding the DACL;
// the system's status when it cannot be read.
LSTATUS ReadKeyAccessList(HKEY key, std::vector<BYTE>& descriptor);
// Gives the key that list, protected from inheritance when the descriptor says so.
LSTATUS WriteKeyAccessList(TRootKey root, const std::wstring& key, TRegistryView view,
                           const std::vector<BYTE>& descriptor);
// The DACL of a descriptor in the system's text form, for comparing lists.
std::wstring AccessListText(const std::vector<BYTE>& descriptor);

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
  LSTATUS FStatus = ERROR_PRIVILEGE_NOT_HELD;
};

// Unloads the hives a Pathmender process that has ended left mounted under
// HKEY_USERS (killed while it read a saved hive), and logs each.
void UnloadHivesOfEndedRuns();

// Saves the key and its subtree into a new hive file; 0 when the file was
// written, else the system's reason (an existing file is left alone and
// counts as failure).
LSTATUS SaveKeyHive(TRootKey root, const std::wstring& key, const std::wstring& file, TRegistryView view);

// The ownership commands. The system's own tools, found in the system
// folder, are started hidden and waited for; what fails is logged and the
// caller goes on. TakeOwnership and GrantReadAccess run the 64-bit tools on
// 64-bit Windows, whatever this process is: give them a NativeSystemPath.

// How long an ownership command may take before it is ended.
constexpr DWORD OwnershipCommandTimeout = 30000;

struct TToolCommand {
  std::wstring Program;
  std::wstring CommandLine;
};

// takeown /f "<path>"
TToolCommand TakeOwnCommand(const std::wstring& toolFolder, const std::wstring& path);
// icacls "<path>" /grant "<user>:F"
TToolCommand GrantFullControlCommand(const std::wstring& toolFolder, const std::wstring& path,
                                     const std::wstring& user);
// icacls "<path>" /grant:r "<user>:R": the user's own grants on the path,
// full control included, are replaced by read access.
TToolCommand GrantReadCommand(const std::wstring& toolFolder, const std::wstring& path, const std::wstring& user);

// sfc /scanfile="<path>": System File Checker puts back Windows' own copy of
// one protected file.
TToolCommand ScanFileCommand(const std::wstring& toolFolder, const std::wstring& path);

// The system folder, which holds the system's tools, without a trailing
// backslash; empty when the system does not tell.
std::wstring SystemToolFolder();

// The logon name of the user the process runs as, without blanks or control
// characters at the ends; empty when the system does not tell.
std::wstring GetCurrentUserName();

// Makes the current user the path's owner with full control. True when every
// command ran and reported success.
bool TakeOwnership(const std::wstring& path);
// Brings the current user's grant on the path down to read access. True when
// the command ran and reported success.
bool GrantReadAccess(const std::wstring& path);

// While it lives, a 32-bit process on 64-bit Windows sees the real system
// folder on this thread, in its file operations and in the programs it
// starts; anywhere else it changes nothing. Keep it around those calls only:
// a library loaded meanwhile would come from the 64-bit folder.
class TRedirectionOff {
public:
  TRedirectionOff();
  ~TRedirectionOff();
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;

private:
  void* FOldValue = nullptr;
  bool FOff = false;
};

// The path as a 64-bit program names it: below the Windows folder,
// Sysnative, the alias through which a 32-bit program reaches the real
// system folder, becomes System32. Any other path is returned as given.
std::wstring NativeSystemPath(const std::wstring& path);
std::wstring NativeSystemPath(const std::wstring& path, const std::wstring& windowsFolder);

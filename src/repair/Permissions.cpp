/*
 * Wraps the Windows calls a repair needs around registry keys: switching process privileges for a
 * scope, swapping a key's access list for a NULL one and back, saving a key as a hive file and
 * mounting one under HKEY_USERS, running the system's ownership tools and turning WOW64
 * file-system redirection off. GrantKeyToEveryone and ApplyKeySecurity share a TKeptSecurity and
 * the active access-list journal: the old list goes into the journal before the key changes and
 * leaves it once it is back, so a run that dies in between still leaves what restores it. Failures
 * are reported as status codes or false.
 */
#include "Permissions.h"

#include "AccessListJournal.h"

#include "common/SystemFunction.h"
#include "common/UniqueHandle.h"
#include "core/Logger.h"
#include "registry/Win64.h"

#include <lmcons.h>
#include <sddl.h>

#include <cwchar>
#include <iterator>

namespace {

// Exported by kernel32 on 64-bit Windows only, from XP x64 on.
using TWow64DisableRedirection = BOOL(WINAPI*)(PVOID*);
using TWow64RevertRedirection = BOOL(WINAPI*)(PVOID);

// Empty when the key does not open, with the reason in *status when asked
// for. The view is in the access mask.
std::optional<TRegistryKey> OpenKey(TRootKey root, const std::wstring& key, REGSAM access, LSTATUS* status = nullptr) {
  return TRegistryKey::Open(root, key, access, access & ViewBits, status);
}

}  // namespace

DWORD SetPrivilege(const wchar_t* name, bool enable, bool& wasEnabled) {
  // Starts as true so that a caller this fails for, such as TPrivilegeBracket, never switches the
  // privilege off afterwards.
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
  // The prior state of the one privilege changed comes back in previous, which TOKEN_PRIVILEGES
  // sizes for one entry.
  if (!::AdjustTokenPrivileges(token, FALSE, &privileges, sizeof previous, &previous, &previousSize))
    return ::GetLastError();
  // No previous state listed: the adjustment changed nothing, so it was already as asked.
  wasEnabled = previous.PrivilegeCount == 0 || (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
  return 0;
}

TPrivilegeBracket::TPrivilegeBracket(const wchar_t* name) : FName(name) {
  // Only a switch that succeeded counts as active; FWasEnabled then tells the destructor whether
  // this bracket turned it on.
  FActive = SetPrivilege(name, true, FWasEnabled) == 0;
}

TPrivilegeBracket::~TPrivilegeBracket() {
  bool ignored = false;
  // A privilege that was already on stays on, so a nested bracket for the same privilege leaves
  // the outer one's state intact.
  if (FActive && !FWasEnabled) SetPrivilege(FName, false, ignored);
}

bool GrantKeyToEveryone(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  const auto opened = OpenKey(root, key, READ_CONTROL | WRITE_DAC | (view & ViewBits));
  std::vector<BYTE> descriptor;
  if (!opened || ReadKeyAccessList(opened->Handle(), descriptor) != ERROR_SUCCESS) return false;
  SECURITY_DESCRIPTOR everyone;
  if (!::InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE))
    return false;
  // On disk before the change: a run killed while the key is open leaves what gives its list back.
  if (TAccessListJournal* journal = TAccessListJournal::Active()) {
    try {
      // A journal failure returns false before Keep and before the key changes, so the key keeps
      // its list and nothing needs undoing.
      kept.JournalEntry = journal->Add(root, key, view, descriptor);
    } catch (const EWin32Error& error) {
      WriteLog(error.Message(), L"GrantKeyToEveryone");
      return false;
    }
  }
  // Kept even when the write below fails, so ApplyKeySecurity can still write it back and clear
  // its journal entry.
  kept.Keep(std::move(descriptor));
  return ::RegSetKeySecurity(opened->Handle(), DACL_SECURITY_INFORMATION, &everyone) == ERROR_SUCCESS;
}

bool ApplyKeySecurity(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  if (kept.Empty()) return false;
  const LSTATUS status = WriteKeyAccessList(root, key, view, kept.Descriptor());
  TAccessListJournal* journal = TAccessListJournal::Active();
  // The entry is dropped once the list is back or the key no longer exists; any other failure
  // keeps it, so the journal can still restore the list later.
  if (kept.JournalEntry && journal != nullptr &&
      (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED))
    journal->Clear(*kept.JournalEntry);
  kept.Release();
  return status == ERROR_SUCCESS;
}

TKeyOpenedToEveryone::TKeyOpenedToEveryone(TRootKey root, std::wstring key, TRegistryView view)
    : FRoot(root), FKey(std::move(key)), FView(view) {
  FOpened = GrantKeyToEveryone(FRoot, FKey, FView, FKept);
}

TKeyOpenedToEveryone::~TKeyOpenedToEveryone() {
  // A deleted key has no list to give back; ApplyKeySecurity then finds nothing to open.
  ApplyKeySecurity(FRoot, FKey, FView, FKept);
}

LSTATUS ReadKeyAccessList(HKEY key, std::vector<BYTE>& descriptor) {
  DWORD size = 0;
  // A null buffer asks only for the size; success here means there was nothing to read, which is
  // reported as ERROR_INVALID_DATA.
  LSTATUS status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  if (status != ERROR_INSUFFICIENT_BUFFER) return status == ERROR_SUCCESS ? ERROR_INVALID_DATA : status;
  descriptor.assign(size, 0);
  status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  // On failure the vector is emptied, so a caller never sees a half-filled descriptor.
  descriptor.resize(status == ERROR_SUCCESS ? size : 0);
  return status;
}

LSTATUS WriteKeyAccessList(TRootKey root, const std::wstring& key, TRegistryView view,
                           const std::vector<BYTE>& descriptor) {
  // An empty or malformed descriptor is refused before the key is opened.
  if (descriptor.empty() || !::IsValidSecurityDescriptor(const_cast<BYTE*>(descriptor.data())))
    return ERROR_INVALID_SECURITY_DESCR;
  LSTATUS status = ERROR_SUCCESS;
  const auto opened = OpenKey(root, key, WRITE_DAC | (view & ViewBits), &status);
  if (!opened) return status;
  // The control bits tell whether the DACL is protected; an unprotected one is written with the
  // unprotected flag, so the key takes inherited entries from its parent again.
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(const_cast<BYTE*>(descriptor.data()), &control, &revision);
  // The inheritance flag travels only when the call names it.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  return ::RegSetKeySecurity(opened->Handle(), what, const_cast<BYTE*>(descriptor.data()));
}

std::wstring AccessListText(const std::vector<BYTE>& descriptor) {
  if (descriptor.empty()) return {};
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(const_cast<BYTE*>(descriptor.data()), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  const TLocalMemory owner(text);
  return text;
}

// The process id directly after the prefix is what UnloadHivesOfEndedRuns reads to tell whose
// mount it is.
TMountedHive::TMountedHive(const std::wstring& file)
    // A name of its own per mount: a hive left mounted by an interrupted run must not block the next.
    : FName(L"Pathmender-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64()) +
            L"-" + std::to_wstring(reinterpret_cast<uintptr_t>(this))) {
  // Mounts only when both privileges are on; otherwise FStatus keeps ERROR_PRIVILEGE_NOT_HELD and
  // the destructor unloads nothing.
  if (FBackup.Active() && FRestore.Active()) FStatus = ::RegLoadKeyW(HKEY_USERS, FName.c_str(), file.c_str());
}

TMountedHive::~TMountedHive() {
  // Members are destroyed after this body runs, so both privileges are still held for the unload.
  if (FStatus == ERROR_SUCCESS) ::RegUnLoadKeyW(HKEY_USERS, FName.c_str());
}

void UnloadHivesOfEndedRuns() {
  const std::wstring prefix = L"Pathmender-";
  std::vector<std::wstring> ended;
  wchar_t name[256];
  // Names are collected first and unloaded only after the walk, since unloading during it would
  // shift the indexes RegEnumKeyExW walks.
  for (DWORD index = 0;; ++index) {
    DWORD length = static_cast<DWORD>(std::size(name));
    const LSTATUS status = ::RegEnumKeyExW(HKEY_USERS, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) break;
    const std::wstring mount(name, length);
    if (mount.rfind(prefix, 0) != 0) continue;
    wchar_t* end = nullptr;
    // Parses the decimal process id after the prefix: a name whose remainder starts with 4120-
    // gives 4120, with end left on that dash.
    const unsigned long process = std::wcstoul(mount.c_str() + prefix.size(), &end, 10);
    // A name with no digits there, or no dash after them, and this process's own mounts are left
    // alone.
    if (end == mount.c_str() + prefix.size() || *end != L'-' || process == ::GetCurrentProcessId()) continue;
    // A process that still runs may still read it: only the mount of one that
    // is gone (no such process) or has ended goes; one that cannot be asked stays.
    const TKernelHandle running(::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process)));
    // With a handle, a zero-timeout wait that is signaled means the process has ended; without
    // one, ERROR_INVALID_PARAMETER means no such process, and any other error, such as access
    // denied, keeps the mount.
    const bool gone = running ? ::WaitForSingleObject(running.Get(), 0) == WAIT_OBJECT_0
                              : ::GetLastError() == ERROR_INVALID_PARAMETER;
    if (gone) ended.push_back(mount);
  }
  if (ended.empty()) return;
  const TPrivilegeBracket backup(L"SeBackupPrivilege");
  const TPrivilegeBracket restore(L"SeRestorePrivilege");
  for (const std::wstring& mount : ended) {
    const LSTATUS status = ::RegUnLoadKeyW(HKEY_USERS, mount.c_str());
    WriteLog(status == ERROR_SUCCESS ? L"Unloaded HKEY_USERS\\" + mount + L", which a run that ended early left mounted."
                                     : L"HKEY_USERS\\" + mount + L" cannot be unloaded: " + SystemErrorText(status),
             L"UnloadHivesOfEndedRuns");
  }
}

LSTATUS SaveKeyHive(TRootKey root, const std::wstring& key, const std::wstring& file, TRegistryView view) {
  // Windows refuses to save over a file, Wine overwrites it: never touch one.
  if (::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) return ERROR_ALREADY_EXISTS;
  const TPrivilegeBracket backup(L"SeBackupPrivilege");
  if (!backup.Active()) return ERROR_PRIVILEGE_NOT_HELD;
  LSTATUS status = ERROR_SUCCESS;
  const auto opened = OpenKey(root, key, MAXIMUM_ALLOWED | (view & ViewBits), &status);
  return opened ? ::RegSaveKeyW(opened->Handle(), file.c_str(), nullptr) : status;
}

namespace {

TToolCommand ToolCommand(const std::wstring& toolFolder, const wchar_t* tool, const std::wstring& arguments) {
  std::wstring program = toolFolder;
  // Adds a separator only when the folder lacks one: C:\Windows\System32 and icacls.exe give
  // C:\Windows\System32\icacls.exe. An empty folder leaves the bare tool name.
  if (!program.empty() && program.back() != L'\\') program += L'\\';
  program += tool;
  return {program, QuoteArgument(program) + L" " + arguments};
}

bool RunOwnershipCommand(const TToolCommand& command, const wchar_t* source) {
  const TCommandResult result = RunHiddenCommand(command.Program, command.CommandLine, OwnershipCommandTimeout);
  if (!result.Succeeded()) WriteLog(CommandResultText(command.CommandLine, result), source);
  return result.Succeeded();
}

// Granting to an empty name would hand icacls ":F", a different request.
bool HaveUserName(const std::wstring& user, const wchar_t* source) {
  if (user.empty()) WriteLog(L"The current user's name is unknown; no access was granted", source);
  return !user.empty();
}

}  // namespace

TToolCommand TakeOwnCommand(const std::wstring& toolFolder, const std::wstring& path) {
  return ToolCommand(toolFolder, L"takeown.exe", L"/f " + QuoteArgument(path));
}

TToolCommand GrantFullControlCommand(const std::wstring& toolFolder, const std::wstring& path,
                                     const std::wstring& user) {
  return ToolCommand(toolFolder, L"icacls.exe", QuoteArgument(path) + L" /grant " + QuoteArgument(user + L":F"));
}

TToolCommand GrantReadCommand(const std::wstring& toolFolder, const std::wstring& path, const std::wstring& user) {
  return ToolCommand(toolFolder, L"icacls.exe", QuoteArgument(path) + L" /grant:r " + QuoteArgument(user + L":R"));
}

TToolCommand ScanFileCommand(const std::wstring& toolFolder, const std::wstring& path) {
  return ToolCommand(toolFolder, L"sfc.exe", L"/scanfile=" + QuoteArgument(path));
}

std::wstring SystemToolFolder() {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
  // A length above MAX_PATH is the size the call needed rather than what it wrote, and 0 is
  // failure; both give an empty folder.
  return std::wstring(buffer, length <= MAX_PATH ? length : 0);
}

std::wstring GetCurrentUserName() {
  std::wstring name(UNLEN + 1, L'\0');
  DWORD size = static_cast<DWORD>(name.size());
  if (!::GetUserNameW(name.data(), &size)) {
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    name.assign(size, L'\0');
    if (!::GetUserNameW(name.data(), &size)) return {};
  }
  name.resize(wcsnlen(name.c_str(), name.size()));
  const auto isBlank = [](wchar_t c) { return c <= L' '; };
  while (!name.empty() && isBlank(name.back())) name.pop_back();
  size_t first = 0;
  while (first < name.size() && isBlank(name[first])) ++first;
  return name.substr(first);
}

bool TakeOwnership(const std::wstring& path) {
  // Asked before redirection is off: the query may load a library.
  const std::wstring user = GetCurrentUserName();
  const TRedirectionOff native;
  const std::wstring tools = SystemToolFolder();
  // takeown runs first and whatever the name, so the user owns the path, and may rewrite its list,
  // before icacls grants; true needs both.
  const bool ownerSet = RunOwnershipCommand(TakeOwnCommand(tools, path), L"TakeOwnership");
  if (!HaveUserName(user, L"TakeOwnership")) return false;
  return RunOwnershipCommand(GrantFullControlCommand(tools, path, user), L"TakeOwnership") && ownerSet;
}

bool GrantReadAccess(const std::wstring& path) {
  const std::wstring user = GetCurrentUserName();
  if (!HaveUserName(user, L"GrantReadAccess")) return false;
  const TRedirectionOff native;
  return RunOwnershipCommand(GrantReadCommand(SystemToolFolder(), path, user), L"GrantReadAccess");
}

TRedirectionOff::TRedirectionOff() {
  // Only a 32-bit process on 64-bit Windows is redirected; elsewhere nothing is switched and the
  // destructor reverts nothing.
  if (!IsWow64Result()) return;
  static const auto disable =
      SystemFunction<TWow64DisableRedirection>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  FOff = disable != nullptr && disable(&FOldValue);
}

TRedirectionOff::~TRedirectionOff() {
  static const auto revert = SystemFunction<TWow64RevertRedirection>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  if (FOff && revert != nullptr) revert(FOldValue);
}

std::wstring NativeSystemPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return path;
  return NativeSystemPath(path, std::wstring(buffer, length));
}

std::wstring NativeSystemPath(const std::wstring& path, const std::wstring& windowsFolder) {
  std::wstring folder = windowsFolder;
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::wstring alias = folder + L"\\Sysnative";
  // The path must be the alias itself or continue with a backslash right after it, so
  // C:\Windows\SysnativeX is returned as given.
  if (folder.empty() || path.size() < alias.size() || (path.size() > alias.size() && path[alias.size()] != L'\\'))
    return path;
  std::wstring head = path.substr(0, alias.size());
  std::wstring upperAlias = alias;
  ::CharUpperBuffW(head.data(), static_cast<DWORD>(head.size()));
  ::CharUpperBuffW(upperAlias.data(), static_cast<DWORD>(upperAlias.size()));
  if (head != upperAlias) return path;
  return folder + L"\\System32" + path.substr(alias.size());
}

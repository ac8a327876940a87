#include "AutorunsScannerUnit.h"

#include "common/Names.h"
#include "common/Trim.h"

#include <array>

namespace {

constexpr std::array<const wchar_t*, 5> RunKeys = {L"Run", L"RunOnce", L"RunOnceEx", L"RunService",
                                                   L"RunServiceOnce"};
const std::wstring CurrentVersion = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

// The system profiles, whose Run keys are spelled "Software", the others "SOFTWARE".
bool IsSystemProfile(const std::wstring& name) {
  for (const wchar_t* profile : {L".DEFAULT", L"S-1-5-18", L"S-1-5-19", L"S-1-5-20"})
    if (SameName(name, profile)) return true;
  return false;
}

std::vector<std::pair<TRootKey, std::wstring>> AutorunKeys() {
  std::vector<std::pair<TRootKey, std::wstring>> keys;
  for (TRootKey root : {TRootKey::LocalMachine, TRootKey::CurrentUser})
    for (const wchar_t* run : RunKeys) keys.emplace_back(root, CurrentVersion + run);
  for (const std::wstring profile : {L".DEFAULT\\", L"S-1-5-18\\", L"S-1-5-19\\", L"S-1-5-20\\"}) {
    keys.emplace_back(TRootKey::Users, profile + L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    for (const wchar_t* run : RunKeys)
      if (std::wstring_view(run) != L"Run") keys.emplace_back(TRootKey::Users, profile + CurrentVersion + run);
  }
  keys.emplace_back(TRootKey::LocalMachine, CurrentVersion + L"policies\\Explorer\\Run");
  // Every user whose profile is loaded starts these at the next logon; the
  // current user's are HKEY_CURRENT_USER's, reported once under that name.
  for (const std::wstring& user : RegistryGetKeyNames(TRootKey::Users, L"")) {
    if (IsSystemProfile(user) || (user.size() > 8 && SameName(user.substr(user.size() - 8), L"_Classes"))) continue;
    for (const wchar_t* run : RunKeys) keys.emplace_back(TRootKey::Users, user + L"\\" + CurrentVersion + run);
  }
  return keys;
}

// The programs Windows itself puts in the logon lists.
bool IsWindowsLogonProgram(std::wstring_view entry) {
  const size_t slash = entry.find_last_of(L'\\');
  const std::wstring_view name = slash == std::wstring_view::npos ? entry : entry.substr(slash + 1);
  for (const wchar_t* own : {L"userinit.exe", L"userinit", L"explorer.exe", L"explorer"})
    if (SameName(name, own)) return true;
  return false;
}

}  // namespace

void TAutorunsScanner::Scan() {
  for (const auto& [root, key] : AutorunKeys()) ScanStartupValues(root, key);
  ScanLogonLists();
}

void TAutorunsScanner::ScanStartupValues(TRootKey root, const std::wstring& key) {
  const auto opened = TRegistryKey::Open(root, key, ReadAccess);
  if (!opened) return;
  const auto kernelName = opened->KernelName();
  for (const auto& name : opened->ValueNames()) {
    // One finding per value, whether its name or its command is the gone path.
    auto missing = MissingFile(name);
    if (!missing) {
      TRegistryValue value;
      const auto command = opened->QueryValue(name, value) == ERROR_SUCCESS ? RegistryStringOf(value) : std::nullopt;
      if (command) missing = MissingCommandFile(*command);
    }
    if (missing) ReportValue(root, key, name, std::move(*missing), kernelName);
  }
}

// A user's own Shell (and Userinit) replaces the machine's for that user;
// without it the machine's list runs, so removing a broken one is safe. The
// machine's lists are never removed: the logon check writes Windows' own back.
void TAutorunsScanner::ScanLogonLists() {
  const std::wstring winlogon = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  for (const wchar_t* name : {L"Shell", L"Userinit"}) {
    const auto list = RegistryReadString(TRootKey::CurrentUser, winlogon, name);
    if (!list) continue;
    for (size_t start = 0; start <= list->size();) {
      const size_t comma = std::min(list->find(L',', start), list->size());
      const std::wstring entry(TrimBlanks(std::wstring_view(*list).substr(start, comma - start)));
      start = comma + 1;
      if (entry.empty() || IsWindowsLogonProgram(entry)) continue;
      if (auto gone = MissingCommandFile(entry)) {
        ReportValue(TRootKey::CurrentUser, winlogon, name, std::move(*gone));
        break;
      }
    }
  }
}

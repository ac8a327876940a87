// Times the wizard's full two-view scan against a bare walk of the same
// registry trees, and reports the process's peak memory.
//
//   scan-benchmark scan   the scan manager with every area scanner, both views
//   scan-benchmark direct the same scanners called on this thread, without the
//                         scan thread and its hand-over to the window
//   scan-benchmark walk   the trees the scan reads (the Software keys without
//                         the subtrees the hive scanners leave out, the file
//                         extension records, every type's DefaultIcon and shell
//                         keys, the Installer tree, every COM class's server
//                         key), each key opened once, its values and subkeys
//                         enumerated, nothing tested; both views
// Prints one line: mode, seconds, keys (walk) or findings (scan), peak working
// set and peak private bytes in MB.
#include "BenchClock.h"
#include "scan/ScanManager.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "registry/Registryx86x64.h"

#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct TWalkCount {
  size_t Keys = 0;
  size_t Values = 0;
};

void BareWalk(HKEY key, TWalkCount& count) {
  ++count.Keys;
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestValue = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, &values, &longestValue,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  std::wstring name(std::max(longestSubkey, longestValue) + 2, L'\0');
  for (DWORD i = 0; i < values; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    if (::RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      ++count.Values;
  }
  std::vector<std::wstring> names;
  for (DWORD i = 0; i < subkeys; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    if (::RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
      names.emplace_back(name.c_str(), length);
  }
  for (const auto& child : names) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(key, child.c_str(), 0, WithView(KEY_READ, {}), &opened) != ERROR_SUCCESS) continue;
    TKeyHandle owner(opened);
    BareWalk(opened, count);
  }
}

void WalkTree(TRootKey root, const std::wstring& path, TWalkCount& count) {
  if (auto key = TRegistryKey::Open(root, path, KEY_READ)) BareWalk(key->Handle(), count);
}

void WalkSoftware(TRootKey root, const std::wstring& software, TWalkCount& count) {
  for (const auto& name : RegistryGetKeyNames(root, software))
    if (name != L"Classes" && name != L"Microsoft" && name != L"Wow6432Node")
      WalkTree(root, software + L"\\" + name, count);
}

TWalkCount WalkAll() {
  TWalkCount count;
  for (const TRegistryView view : {TRegistryView{KEY_WOW64_32KEY}, TRegistryView{0}}) {
    SetRegistryViewFlag(view);
    WalkSoftware(TRootKey::LocalMachine, L"Software", count);
    WalkSoftware(TRootKey::CurrentUser, L"Software", count);
    for (const auto& profile : RegistryGetKeyNames(TRootKey::Users, L""))
      if (profile.find(L"_Classes") == std::wstring::npos)
        WalkSoftware(TRootKey::Users, profile + L"\\Software", count);
    WalkTree(TRootKey::CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts", count);
    for (const auto& type : RegistryGetKeyNames(TRootKey::ClassesRoot, L"")) {
      if (type == L"CLSID" || type == L"Installer") continue;
      WalkTree(TRootKey::ClassesRoot, type + L"\\DefaultIcon", count);
      WalkTree(TRootKey::ClassesRoot, type + L"\\shell", count);
    }
    WalkTree(TRootKey::ClassesRoot, L"Installer", count);
    for (const auto& id : RegistryGetKeyNames(TRootKey::LocalMachine, L"Software\\Classes\\CLSID"))
      WalkTree(TRootKey::LocalMachine, L"Software\\Classes\\CLSID\\" + id + L"\\InProcServer32", count);
  }
  SetRegistryViewFlag(0);
  return count;
}

size_t ScanAll() {
  std::vector<std::unique_ptr<TCleanerScanProduct>> found;  // kept, as the wizard keeps them
  auto* manager = new TScanManager();
  manager->OnProblemFound = [&found](std::unique_ptr<TCleanerScanProduct> problem) {
    found.push_back(std::move(problem));
  };
  manager->OnProgress = [](const std::wstring&) {};
  manager->OnNotice = [](const std::wstring& text) { std::fwprintf(stderr, L"%ls\n", text.c_str()); };
  manager->OnFinished = [] {};
  const auto control = manager->Control();
  manager->Start();
  PumpMessagesUntilFinished(*control);
  return found.size();
}

size_t ScanDirect() {
  std::vector<std::unique_ptr<TCleanerScanProduct>> found;
  for (const TRegistryView view : {TRegistryView{KEY_WOW64_32KEY}, TRegistryView{0}}) {
    SetRegistryViewFlag(view);
    const auto registrations = ScannerRegistrations();
    for (size_t area = 0; area < registrations.size(); ++area) {
      const LARGE_INTEGER start = Now();
      const auto scanner = registrations[area]();
      scanner->OnProblemFound = [&found](std::unique_ptr<TCleanerScanProduct> problem) {
        found.push_back(std::move(problem));
      };
      scanner->OnProgress = [](const std::wstring&) {};
      scanner->OnNotice = [](const std::wstring& text) { std::fwprintf(stderr, L"%ls\n", text.c_str()); };
      scanner->IsStopRequested = [] { return false; };
      scanner->Scan();
      // Where the time goes, area by area, in the order the scan runs them.
      std::fprintf(stderr, "view %lu area %zu seconds=%.2f\n", static_cast<unsigned long>(view), area + 1,
                   Seconds(start));
    }
  }
  SetRegistryViewFlag(0);
  return found.size();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::string mode = argc > 1 ? WideToUtf8(argv[1]) : "";
  if (mode != "scan" && mode != "walk" && mode != "direct") {
    std::fprintf(stderr, "usage: scan-benchmark scan|direct|walk\n");
    return 2;
  }
  const LARGE_INTEGER start = Now();
  std::string counts;
  if (mode == "walk") {
    const TWalkCount count = WalkAll();
    counts = "keys=" + std::to_string(count.Keys) + " values=" + std::to_string(count.Values);
  } else {
    counts = "findings=" + std::to_string(mode == "scan" ? ScanAll() : ScanDirect());
  }
  const double seconds = Seconds(start);
  PROCESS_MEMORY_COUNTERS memory = {};
  ::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory);
  std::printf("%s seconds=%.2f %s peak_working_set_mb=%.1f peak_private_mb=%.1f\n", mode.c_str(), seconds,
              counts.c_str(), memory.PeakWorkingSetSize / 1048576.0, memory.PeakPagefileUsage / 1048576.0);
  return 0;
}

// Times the group repair of many cleaner findings and the restore of all
// their records, in a throwaway key and backup store.
//
//   repair-benchmark values N   N values whose names are missing files
//   repair-benchmark keys N     N keys, each with three subkeys and two values
// Prints one line: kind, count, repair seconds, milliseconds per finding,
// restore seconds, and whether everything came back.
#include "BenchClock.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"
#include "repair/ListScanProduct.h"
#include "repair/RecordRestore.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

const TRootKey Root = TRootKey::CurrentUser;
const std::wstring BenchKey = L"Software\\PathmenderRepairBenchmark";

std::wstring TemporaryStore() {
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring folder = std::wstring(temp) + L"pathmender-repair-benchmark\\";
  DeleteFolderTree(folder);
  ::CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

std::wstring ValueName(int i) { return L"C:\\pmbench\\gone\\library" + std::to_wstring(i) + L".dll"; }
std::wstring EntryKey(int i) { return BenchKey + L"\\Entry" + std::to_wstring(i); }

// Plants the findings and returns the group that holds them.
void Plant(bool keys, int count, TListScanProduct& group) {
  RegistryDeleteKey(Root, BenchKey);
  RegistryCreateKey(Root, BenchKey);
  for (int i = 0; i < count; ++i) {
    if (keys) {
      for (const wchar_t* sub : {L"\\A", L"\\A\\B", L"\\C"}) RegistryCreateKey(Root, EntryKey(i) + sub);
      RegistryWriteString(Root, EntryKey(i), L"Name", L"entry");
      RegistryWriteInteger(Root, EntryKey(i) + L"\\A\\B", L"Count", i);
      group.Add(std::make_unique<TCleanerRegKeyProduct>(Root, EntryKey(i), 0));
    } else {
      RegistryWriteString(Root, BenchKey, ValueName(i), L"shared library");
      group.Add(std::make_unique<TCleanerRegValueProduct>(Root, BenchKey, ValueName(i), 0));
    }
  }
}

bool AllBack(bool keys, int count) {
  for (int i = 0; i < count; ++i) {
    const bool back = keys ? RegistryReadString(Root, EntryKey(i), L"Name") == L"entry" &&
                                 RegistryGetValueType(Root, EntryKey(i) + L"\\A\\B", L"Count") == REG_DWORD
                           : RegistryReadString(Root, BenchKey, ValueName(i)) == L"shared library";
    if (!back) return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::string kind = argc > 2 ? WideToUtf8(argv[1]) : "";
  if (kind != "values" && kind != "keys") {
    std::fprintf(stderr, "usage: repair-benchmark values|keys N\n");
    return 2;
  }
  const bool keys = kind == "keys";
  const int count = std::wcstol(argv[2], nullptr, 10);
  const std::wstring store = TemporaryStore();
  TListScanProduct group(store);
  Plant(keys, count, group);

  const LARGE_INTEGER repairStart = Now();
  const bool repaired = static_cast<bool>(group.Fix());
  const double repairSeconds = Seconds(repairStart);

  // Everything at once, as the undo dialog and the console restore it: each record marked restored.
  const LARGE_INTEGER restoreStart = Now();
  TBackupsManager manager(store);
  const std::vector<TRestoreOutcome> outcomes = RestoreRecords(manager, manager.Sections());
  const double restoreSeconds = Seconds(restoreStart);

  std::printf("%s count=%d repaired=%s repair_seconds=%.2f ms_per_finding=%.2f restore_seconds=%.2f all_back=%s\n",
              kind.c_str(), count, repaired ? "all" : "not all", repairSeconds, repairSeconds * 1000 / count,
              restoreSeconds,
              AllBack(keys, count) && std::all_of(outcomes.begin(), outcomes.end(),
                                                  [](const TRestoreOutcome& outcome) { return outcome.Restored(); })
                  ? "yes"
                  : "no");
  RegistryDeleteKey(Root, BenchKey);
  DeleteFolderTree(store);
  return 0;
}

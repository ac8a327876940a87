// The console program: what the wizard does to the registry, from the same
// code, for scripts and checks.
//
//   pathmender-cli scan [--json]
//     Scans both registry views and prints one line per finding: view, kind,
//     full key, value name (tab-separated), or with --json one JSON object per
//     line. Progress goes to standard error. Changes nothing.
//     Exit code: 0 nothing found, 1 something found, 2 usage error.
#include "ConsoleOutput.h"
#include "ScanManager.h"
#include "common/TextCodec.h"
#include "repair/CleanerRegValueProduct.h"
#include "scan/Win64.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

constexpr int ExitNothingFound = 0;
constexpr int ExitFound = 1;
constexpr int ExitUsage = 2;

// 32 or 64: the registry view a finding was made in.
int ViewBitness(TRegistryView view) {
  if (view & KEY_WOW64_64KEY) return 64;
  if (view & KEY_WOW64_32KEY) return 32;
  return sizeof(void*) == 8 ? 64 : 32;
}

std::wstring FullKeyName(const TCleanerScanProduct& problem) { return RootKeyName(problem.RootKey) + L"\\" + problem.Key; }

void PrintFinding(const TCleanerScanProduct& problem, bool json) {
  const auto* value = dynamic_cast<const TCleanerRegValueProduct*>(&problem);
  if (json) {
    nlohmann::ordered_json line;
    line["kind"] = value ? "value" : "key";
    line["key"] = WideToUtf8(FullKeyName(problem));
    if (value) line["value"] = WideToUtf8(value->ValueName);
    line["view"] = ViewBitness(problem.View);
    WriteOutput(Utf8ToWide(line.dump()) + L"\n");
    return;
  }
  WriteOutput(std::to_wstring(ViewBitness(problem.View)) + L"\t" + (value ? L"value" : L"key") + L"\t" +
              FullKeyName(problem) + L"\t" + (value ? value->ValueName : L"") + L"\n");
}

// Runs the wizard's scan with console handlers; this thread takes the
// scan's calls while it waits.
int RunScan(bool json) {
  int found = 0;
  auto* manager = new TScanManager();
  manager->OnProblemFound = [&](std::unique_ptr<TCleanerScanProduct> problem) {
    PrintFinding(*problem, json);
    ++found;
  };
  manager->OnProgress = [](const std::wstring& text) { WriteError(L"scanning " + text + L"\n"); };
  manager->OnFinished = [] {};
  const auto control = manager->Control();
  manager->Start();
  while (!control->WaitFor(0)) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
  WriteError(std::to_wstring(found) + L" findings\n");
  return found > 0 ? ExitFound : ExitNothingFound;
}

int Usage() {
  WriteError(L"usage: pathmender-cli scan [--json]\n");
  return ExitUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    IsWow64Result();
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return Usage();
    if (arguments[0] == L"scan") {
      if (arguments.size() == 1) return RunScan(false);
      if (arguments.size() == 2 && arguments[1] == L"--json") return RunScan(true);
    }
    return Usage();
  } catch (const std::exception& error) {
    WriteError(L"error: " + Utf8ToWide(error.what()) + L"\n");
    return ExitUsage;
  }
}

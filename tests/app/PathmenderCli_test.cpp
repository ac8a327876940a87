// The console program prints exactly what the wizard's scan hands over.
#include "app/Logger.h"
#include "app/ScanManager.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "repair/CleanerRegValueProduct.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>
#include <sstream>
#include <tuple>

namespace {

// kind, full key, value name, view (32 or 64)
using TFinding = std::tuple<std::string, std::string, std::string, int>;

struct TProgramRun {
  DWORD ExitCode = 0;
  std::string Output;
};

TProgramRun RunCli(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  ::CreatePipe(&readEnd, &writeEnd, &inherit, 0);
  TKernelHandle reader(readEnd), writer(writeEnd);
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  TKernelHandle nul(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writer.Get();
  startup.hStdError = nul.Get();
  PROCESS_INFORMATION process = {};
  std::wstring line = L"\"" + GetInstallFolder() + PATHMENDER_CLI_EXE + L"\" " + arguments;
  TProgramRun run;
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
    run.ExitCode = static_cast<DWORD>(-1);
    return run;
  }
  const TKernelHandle processOwner(process.hProcess), threadOwner(process.hThread);
  writer.Reset();  // only the child writes now
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(reader.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) run.Output.append(buffer, got);
  ::WaitForSingleObject(process.hProcess, 60000);
  ::GetExitCodeProcess(process.hProcess, &run.ExitCode);
  return run;
}

std::set<TFinding> ScanInProcess(const std::wstring& marker) {
  std::set<TFinding> findings;
  auto* manager = new TScanManager();
  manager->OnProblemFound = [&](std::unique_ptr<TCleanerScanProduct> problem) {
    const std::wstring key = RootKeyName(problem->RootKey) + L"\\" + problem->Key;
    if (key.find(marker) == std::wstring::npos) return;
    const auto* value = dynamic_cast<const TCleanerRegValueProduct*>(problem.get());
    findings.emplace(value ? "value" : "key", WideToUtf8(key), value ? WideToUtf8(value->ValueName) : "",
                     problem->View == KEY_WOW64_32KEY ? 32 : 64);
  };
  manager->OnProgress = [](const std::wstring&) {};
  manager->OnFinished = [] {};
  const auto control = manager->Control();
  manager->Start();
  EXPECT_TRUE(PumpMessagesUntil([&] { return control->WaitFor(0); }, 120000));
  return findings;
}

TEST(PathmenderCliTest, ScanPrintsWhatTheWizardReceives) {
  TTempFolder folder;
  const std::wstring marker = L"PmCli-" + UniqueTestName();
  TTestKey vendor(HKEY_CURRENT_USER, L"Software\\" + marker, 0);
  vendor.SetString(L"", folder.Path() + L"gone \u00e9\"quoted\".exe", L"");  // needs JSON escaping
  vendor.SetString(L"", L"Version", L"1");
  vendor.CreateSubkey(L"Empty");
  TTestKey only32(HKEY_LOCAL_MACHINE, L"Software\\" + marker, KEY_WOW64_32KEY);

  const std::set<TFinding> expected = ScanInProcess(marker);
  // The current user's key is seen under two roots and in both views; the 32-bit-only key once.
  ASSERT_EQ(expected.size(), 9u);

  const TProgramRun json = RunCli(L"scan --json");
  EXPECT_EQ(json.ExitCode, 1u);
  std::set<TFinding> printed;
  std::istringstream lines(json.Output);
  for (std::string line; std::getline(lines, line);) {
    const auto object = nlohmann::json::parse(line);
    const std::string key = object.at("key");
    if (key.find(WideToUtf8(marker)) == std::string::npos) continue;
    printed.emplace(object.at("kind"), key, object.value("value", ""), object.at("view"));
    EXPECT_EQ(object.contains("value"), object.at("kind") == "value") << line;
  }
  EXPECT_EQ(printed, expected);
  // Scanning changes nothing.
  EXPECT_TRUE(vendor.Exists(L"Empty"));
  EXPECT_TRUE(only32.Exists(L""));

  const TProgramRun text = RunCli(L"scan");
  EXPECT_NE(text.Output.find("32\tkey\t" + WideToUtf8(L"HKEY_LOCAL_MACHINE\\" + only32.Path()) + "\t\n"),
            std::string::npos);
}

TEST(PathmenderCliTest, RepairListAndRestoreThroughTheConsole) {
  TTempFolder store;
  TTempFolder files;
  const std::wstring marker = L"PmCliRepair-" + UniqueTestName();
  const std::wstring gone = files.Path() + L"gone.exe";
  TTestKey vendor(HKEY_CURRENT_USER, L"Software\\" + marker, 0);
  vendor.SetString(L"", L"Version", L"1");
  vendor.SetString(L"", gone, L"");
  vendor.CreateSubkey(L"Empty");
  // Without the trailing backslash, which would escape the closing quote.
  const std::wstring folder = store.Path().substr(0, store.Path().size() - 1);
  const std::wstring options = L" --match " + marker + L" --store \"" + folder + L"\"";

  const TProgramRun repair = RunCli(L"repair --json" + options);
  EXPECT_EQ(repair.ExitCode, 0u) << repair.Output;
  EXPECT_NE(repair.Output.find("\"outcome\":\"repaired\""), std::string::npos) << repair.Output;
  EXPECT_EQ(repair.Output.find("\"outcome\":\"failed\""), std::string::npos) << repair.Output;
  EXPECT_FALSE(vendor.Exists(L"Empty"));
  EXPECT_FALSE(RegistryValueExists(TRootKey::CurrentUser, vendor.Path(), gone));

  // One record per key or value, whichever root and view found it first.
  const TProgramRun listing = RunCli(L"backups --json" + options);
  std::vector<nlohmann::json> records;
  std::istringstream lines(listing.Output);
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(records.size(), 2u) << listing.Output;
  int keyRecord = -1;
  for (const auto& record : records)
    if (record.at("type") == "TCleanerRegKeyProduct") keyRecord = record.at("index");
  ASSERT_GE(keyRecord, 0);

  EXPECT_EQ(RunCli(L"restore " + std::to_wstring(keyRecord) + options).ExitCode, 0u);
  EXPECT_TRUE(vendor.Exists(L"Empty"));
  EXPECT_EQ(RunCli(L"restore 99" + options).ExitCode, 1u);
  EXPECT_EQ(RunCli(L"restore x" + options).ExitCode, 2u);
}

TEST(PathmenderCliTest, UnknownCommandIsAUsageError) {
  EXPECT_EQ(RunCli(L"frobnicate").ExitCode, 2u);
  EXPECT_EQ(RunCli(L"scan --yaml").ExitCode, 2u);
}

}  // namespace

// The console program prints exactly what the wizard's scan hands over.
#include "core/Logger.h"
#include "app/ConsoleOutput.h"
#include "scan/ScanManager.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "repair/CleanerRegValueProduct.h"
#include "repair/ListScanProduct.h"
#include "repair/RecordRestore.h"
#include "repair/KeyTreeBackup.h"
#include "repair/HiveFiles.h"
#include "support/DeliveryServers.h"
#include "support/RegistryExport.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include <sddl.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <sstream>
#include <tuple>

namespace {

// kind, full key, value name, view (32 or 64), reason
using TFinding = std::tuple<std::string, std::string, std::string, int, std::string>;

struct TProgramRun {
  DWORD ExitCode = 0;
  std::string Output;
  std::string Errors;
};

// A console program started with its output in a pipe; standard error is kept in a file.
class TCliProcess {
public:
  explicit TCliProcess(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ::CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    FReader.Reset(readEnd);
    TKernelHandle writer(writeEnd);
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    TKernelHandle errors(::CreateFileW((FErrors.Path() + L"stderr.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherit, CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writer.Get();
    startup.hStdError = errors.Get();
    PROCESS_INFORMATION process = {};
    std::wstring line = L"\"" + GetInstallFolder() + PATHMENDER_CLI_EXE + L"\" " + arguments;
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                         &process)) {
      FProcess.Reset(process.hProcess);
      ::CloseHandle(process.hThread);
    } else {
      FStartError = ::GetLastError();
    }
  }
  // Reads the output to its end and waits for the exit.
  TProgramRun Finish() {
    TProgramRun run;
    run.ExitCode = static_cast<DWORD>(-1);
    if (!FProcess) {
      run.Errors = "the console program did not start: system error " + std::to_string(FStartError);
      return run;
    }
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(FReader.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) run.Output.append(buffer, got);
    ::WaitForSingleObject(FProcess.Get(), 600000);
    ::GetExitCodeProcess(FProcess.Get(), &run.ExitCode);
    run.Errors = FErrors.ReadFile(L"stderr.txt");
    return run;
  }
  DWORD Id() const { return ::GetProcessId(FProcess.Get()); }
  void Kill() {
    ::TerminateProcess(FProcess.Get(), 9);
    ::WaitForSingleObject(FProcess.Get(), 60000);
  }

private:
  TTempFolder FErrors;
  TKernelHandle FReader;
  TKernelHandle FProcess;
  DWORD FStartError = ERROR_SUCCESS;
};

TProgramRun RunCli(const std::wstring& arguments) { return TCliProcess(arguments).Finish(); }

// The first line of the text listings.
const std::string BackupsColumns = "record\ttype\ttime\tstate\trestored\tdescription\n";
const std::string RestoreColumns = "record\toutcome\trestored\tdescription\terror\n";

// --store for one test's store.
std::wstring StoreOption(const TTempFolder& store) {
  // Without the trailing backslash, which would escape the closing quote.
  return L" --store \"" + store.Path().substr(0, store.Path().size() - 1) + L"\"";
}

// --match and --store for one test's findings and store.
std::wstring StoreOptions(const std::wstring& marker, const TTempFolder& store) {
  return L" --match " + marker + StoreOption(store);
}

// The UTF-16 of the JSON string starting at json[at], read here because
// nlohmann refuses the escape of a lone surrogate.
std::wstring ReadJsonString(std::wstring_view json, size_t at = 0) {
  if (json.at(at) != L'"') throw std::invalid_argument("no JSON string here");
  std::wstring text;
  for (size_t i = at + 1; i < json.size(); ++i) {
    if (json[i] == L'"') return text;
    if (json[i] != L'\\') {
      text += json[i];
      continue;
    }
    switch (const wchar_t escaped = json.at(++i)) {
      case L'b': text += L'\b'; break;
      case L'f': text += L'\f'; break;
      case L'n': text += L'\n'; break;
      case L'r': text += L'\r'; break;
      case L't': text += L'\t'; break;
      case L'"':
      case L'\\':
      case L'/': text += escaped; break;
      case L'u': {
        const std::wstring hex(json.substr(i + 1, 4));
        size_t used = 0;
        text += static_cast<wchar_t>(std::stoul(hex, &used, 16));
        if (used != 4) throw std::invalid_argument("a short \\u escape");
        i += 4;
        break;
      }
      default: throw std::invalid_argument("an unknown escape");
    }
  }
  throw std::invalid_argument("a JSON string without its end");
}

// The text of one string field of each finding in --json-lines output.
std::set<std::wstring> JsonFieldTexts(const std::string& output, const std::wstring& name) {
  const std::wstring start = L"\"" + name + L"\":\"";
  std::set<std::wstring> texts;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::wstring text = Utf8ToWide(line);
    const size_t field = text.find(start);
    if (field != std::wstring::npos) texts.insert(ReadJsonString(text, field + start.size() - 1));
  }
  return texts;
}

// What the records of the store hold: (key, value name) to each backup file of
// that value. A run killed between its save and its deletions leaves a record
// of a value that is still there, so the next run records it again.
std::map<std::pair<std::wstring, std::wstring>, std::vector<std::string>> ValueRecords(const TTempFolder& store) {
  std::map<std::pair<std::wstring, std::wstring>, std::vector<std::string>> records;
  const TBackupsManager manager(store.Path(), TStoreAccess::Read);
  for (int32_t index = 0; index < static_cast<int32_t>(manager.Sections().size()); ++index) {
    const auto folder = manager.ExistingRecordFolder(index);
    EXPECT_TRUE(folder) << index;
    if (!folder) continue;
    records[{manager.ReadRecordExactString(index, L"Key"), manager.ReadRecordExactString(index, L"Value")}].push_back(
        ReadFileIfExists(*folder + L"backuped_value.dat").value_or("<no file>"));
  }
  return records;
}

// The backup file of a REG_SZ value holding the text.
std::string StringValueFile(const std::wstring& text) {
  const uint32_t header[2] = {REG_SZ, static_cast<uint32_t>((text.size() + 1) * sizeof(wchar_t))};
  std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
  bytes.append(reinterpret_cast<const char*>(text.c_str()), header[1]);
  return bytes;
}

// Plants values named by missing paths below HKCU\Software\<marker>, each holding its own text.
struct TPlantedValues {
  TPlantedValues(const std::wstring& marker, int count) : Key(HKEY_CURRENT_USER, L"Software\\" + marker, 0) {
    for (int i = 0; i < count; ++i) {
      Names.push_back(L"C:\\Gone\\" + marker + L"\\v" + std::to_wstring(i) + L".exe");
      Key.SetString(L"", Names.back(), L"data " + std::to_wstring(i));
    }
  }
  size_t Remaining() const {
    HKEY key = nullptr;
    DWORD values = 0;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Key.Path().c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                       nullptr);
    ::RegCloseKey(key);
    return values;
  }
  // Every value is either still there or has a record holding exactly its data.
  void ExpectNothingLost(const TTempFolder& store) const {
    const auto records = ValueRecords(store);
    for (size_t i = 0; i < Names.size(); ++i) {
      if (RegistryValueExists(TRootKey::CurrentUser, Key.Path(), Names[i])) continue;
      const auto record = records.find({Key.Path(), Names[i]});
      ASSERT_NE(record, records.end()) << "no backup of " << i;
      for (const auto& file : record->second) EXPECT_EQ(file, StringValueFile(L"data " + std::to_wstring(i))) << i;
    }
  }
  TTestKey Key;
  std::vector<std::wstring> Names;
};

std::set<TFinding> ScanInProcess(const std::wstring& marker) {
  std::set<TFinding> findings;
  auto* manager = new TScanManager();
  manager->OnProblemFound = [&](std::unique_ptr<TCleanerScanProduct> problem) {
    const TFindingFields shown = problem->Fields();
    if (shown.Place.find(marker) == std::wstring::npos) return;
    findings.emplace(shown.Kind, WideToUtf8(shown.Place), WideToUtf8(shown.Item.value_or(L"")),
                     ViewBitness(shown.View.value()), WideToUtf8(problem->Reason));
  };
  manager->OnProgress = [](const std::wstring&) {};
  manager->OnNotice = [](const std::wstring&) {};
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
  vendor.SetString(L"", folder.Path() + L"gone\r\nline.exe", L"");
  vendor.CreateSubkey(L"Empty");
  TTestKey only32(HKEY_LOCAL_MACHINE, L"Software\\" + marker, KEY_WOW64_32KEY);

  const std::set<TFinding> expected = ScanInProcess(marker);
  // One finding per object, though the current user's key is seen under two
  // roots and in both views: the two values, the empty key and the key of the 32-bit view only.
  ASSERT_EQ(expected.size(), 4u);
  // Each value with the path its test looked for, which ends at a quote or a line break.
  const std::string vendorKey = WideToUtf8(L"HKEY_CURRENT_USER\\" + vendor.Path());
  const auto reasonOf = [&](const std::string& fullKey, const std::string& valueName) {
    for (const auto& [kind, key, value, view, reason] : expected)
      if (key == fullKey && value == valueName) return reason;
    return std::string("<no such finding>");
  };
  EXPECT_EQ(reasonOf(vendorKey, WideToUtf8(folder.Path() + L"gone \u00e9\"quoted\".exe")),
            WideToUtf8(folder.Path() + L"gone \u00e9"));
  EXPECT_EQ(reasonOf(vendorKey + "\\Empty", ""), "empty key");

  const TProgramRun json = RunCli(L"scan --json-lines");
  EXPECT_EQ(json.ExitCode, 1u);
  std::set<TFinding> printed;
  std::istringstream lines(json.Output);
  for (std::string line; std::getline(lines, line);) {
    // Only this test's lines: others may hold names that a JSON reader refuses (lone surrogates).
    if (line.find(WideToUtf8(marker)) == std::string::npos) continue;
    const auto object = nlohmann::ordered_json::parse(line);
    const std::string key = object.at("key");
    printed.emplace(object.at("kind"), key, object.value("value", ""), object.at("view"), object.at("reason"));
    EXPECT_EQ(object.contains("value"), object.at("kind") == "value") << line;
    std::vector<std::string> names;
    for (const auto& field : object.items()) names.push_back(field.key());
    const std::vector<std::string> order =
        object.contains("value") ? std::vector<std::string>{"kind", "key", "value", "view", "reason", "description"}
                                 : std::vector<std::string>{"kind", "key", "view", "reason", "description"};
    EXPECT_EQ(names, order) << line;
  }
  EXPECT_EQ(printed, expected);
  // Scanning changes nothing.
  EXPECT_TRUE(vendor.Exists(L"Empty"));
  EXPECT_TRUE(only32.Exists(L""));

  const TProgramRun text = RunCli(L"scan");
  // A line naming the columns, then every line with all of them, the fixed checks' (this prefix lacks
  // msconfig.exe) and the scanners' alike.
  std::istringstream textLines(text.Output);
  std::string header;
  std::getline(textLines, header);
  EXPECT_EQ(header, "view\tkind\tplace\titem\treason\tstate\tdescription");
  size_t lineCount = 0;
  for (std::string line; std::getline(textLines, line); ++lineCount)
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
  EXPECT_GE(lineCount, expected.size() + 1);
  EXPECT_NE(text.Output.find("\tsysfile\t"), std::string::npos) << text.Output;
  // A line break inside a name stays inside its field; the reason follows it, then an empty state.
  EXPECT_NE(text.Output.find("value\t" + vendorKey + "\t" + WideToUtf8(folder.Path()) + "gone\\r\\nline.exe\t" +
                             WideToUtf8(folder.Path()) + "gone\t\t"),
            std::string::npos)
      << text.Output;
  EXPECT_NE(text.Output.find("32\tkey\t" + WideToUtf8(L"HKEY_LOCAL_MACHINE\\" + only32.Path()) + "\t\tempty key\t\t"),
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
  const std::wstring options = StoreOptions(marker, store);

  const TProgramRun repair = RunCli(L"repair --json-lines" + options);
  EXPECT_EQ(repair.ExitCode, 0u) << repair.Output;
  EXPECT_NE(repair.Output.find("\"outcome\":\"repaired\""), std::string::npos) << repair.Output;
  EXPECT_EQ(repair.Output.find("\"outcome\":\"not repaired\""), std::string::npos) << repair.Output;
  EXPECT_EQ(JsonFieldTexts(repair.Output, L"reason"), (std::set<std::wstring>{gone, L"empty key"})) << repair.Output;
  EXPECT_FALSE(vendor.Exists(L"Empty"));
  EXPECT_FALSE(RegistryValueExists(TRootKey::CurrentUser, vendor.Path(), gone));

  // One record per key or value, whichever root and view found it first.
  // --json is one document, read whole.
  const std::regex isoTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)");
  const TProgramRun listing = RunCli(L"backups --json" + StoreOption(store));
  const nlohmann::json records = nlohmann::json::parse(listing.Output);
  ASSERT_EQ(records.size(), 2u) << listing.Output;
  std::optional<int> keyRecord;
  for (const auto& record : records) {
    // A record's number is a JSON number; a time that is not there is null.
    if (record.at("type") == "Registry key") keyRecord = record.at("record").get<int>();
    // Times in JSON are ISO 8601.
    EXPECT_TRUE(std::regex_match(record.at("time").get<std::string>(), isoTime)) << record.at("time");
    EXPECT_EQ(record.at("state"), "kept");
    EXPECT_TRUE(record.at("restored").is_null()) << record;
  }
  ASSERT_TRUE(keyRecord);

  const TProgramRun restore = RunCli(L"restore " + std::to_wstring(*keyRecord) + L" --json" + StoreOption(store));
  EXPECT_EQ(restore.ExitCode, 0u) << restore.Errors;
  const nlohmann::json restored = nlohmann::json::parse(restore.Output);
  ASSERT_EQ(restored.size(), 1u) << restore.Output;
  EXPECT_EQ(restored[0].at("record"), *keyRecord);
  EXPECT_EQ(restored[0].at("outcome"), "restored");
  EXPECT_NE(restored[0].at("description").get<std::string>().find("Empty"), std::string::npos) << restore.Output;
  EXPECT_FALSE(restored[0].contains("error")) << restore.Output;
  EXPECT_TRUE(vendor.Exists(L"Empty"));
  for (const auto& record : nlohmann::json::parse(RunCli(L"backups --json" + StoreOption(store)).Output)) {
    if (record.at("record") != *keyRecord) continue;
    EXPECT_EQ(record.at("state"), "restored");
    EXPECT_TRUE(std::regex_match(record.at("restored").get<std::string>(), isoTime)) << record;
  }
  EXPECT_EQ(RunCli(L"restore 99" + StoreOption(store)).ExitCode, 3u);
  EXPECT_EQ(RunCli(L"restore x" + StoreOption(store)).ExitCode, 2u);
}

TEST(PathmenderCliTest, AnyNameComesBackExactlyThroughTheConsole) {
  TTempFolder store;
  const std::wstring marker = L"PmCliNames-" + UniqueTestName();
  TTestKey vendor(HKEY_CURRENT_USER, L"Software\\" + marker, 0);
  TTestKey victim(HKEY_CURRENT_USER, L"Software\\Victim", 0);
  const std::wstring names[] = {
      L"C:\\Gone\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u0430\\x.exe",
      L"C:\\Gone\\x.exe\r\nLastCode=0\r\n[0]\r\nKey=Software\\Victim",
      L"C:\\Gone\\trail.exe ",
      L"C:\\Gone\\\U0001F600.exe",
      L"C:\\Gone\\a\xD800"
      L"b.exe",                       // a lone surrogate
      L"C:\\Gone\\\xDE00\xD83D.exe",  // a pair the wrong way round: two lone ones
      L"C:\\Gone\\\xFDD0\xE000.exe",  // what carries a lone surrogate through nlohmann
  };
  for (const auto& name : names) vendor.SetString(L"", name, L"kept");
  vendor.SetString(L"App\u03a9mega", L"", L"C:\\Gone\\omega.exe");
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, vendor.Path());
  const std::wstring victimBefore = ExportTree(HKEY_CURRENT_USER, victim.Path());
  const std::wstring options = StoreOptions(marker, store);

  const TProgramRun scan = RunCli(L"scan --json-lines --match " + marker);
  EXPECT_EQ(scan.ExitCode, 1u) << scan.Errors;
  const std::set<std::wstring> scanned = JsonFieldTexts(scan.Output, L"value");
  for (const auto& name : names) EXPECT_TRUE(scanned.contains(name)) << WideToUtf8(name) << "\n" << scan.Output;
  // The reasons as exactly: each name's path up to its line break, without trailing blanks.
  std::set<std::wstring> reasons(std::begin(names), std::end(names));
  reasons.erase(names[1]);
  reasons.erase(names[2]);
  reasons.insert({L"C:\\Gone\\x.exe", L"C:\\Gone\\trail.exe"});
  EXPECT_EQ(JsonFieldTexts(scan.Output, L"reason"), reasons) << scan.Output;

  const TProgramRun repair = RunCli(L"repair --json-lines" + options);
  EXPECT_EQ(repair.ExitCode, 0u) << repair.Output << repair.Errors;
  const std::set<std::wstring> repaired = JsonFieldTexts(repair.Output, L"value");
  for (const auto& name : names) EXPECT_TRUE(repaired.contains(name)) << WideToUtf8(name) << "\n" << repair.Output;
  for (const auto& name : names) EXPECT_FALSE(RegistryValueExists(TRootKey::CurrentUser, vendor.Path(), name));
  const size_t records = TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size();
  ASSERT_GE(records, std::size(names));
  for (size_t index = 0; index < records; ++index) {
    const TProgramRun restore = RunCli(L"restore " + std::to_wstring(index) + StoreOption(store));
    EXPECT_EQ(restore.ExitCode, 0u) << restore.Errors;
  }
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, vendor.Path()), before);
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, victim.Path()), victimBefore);
}

TEST(PathmenderCliTest, TwoRepairsAtOnceOnOneStoreLoseNothing) {
  TTempFolder store;
  const TPlantedValues first(L"PmCliFirst-" + UniqueTestName(), 300);
  const TPlantedValues second(L"PmCliSecond-" + UniqueTestName(), 300);
  TCliProcess one(L"repair" + StoreOptions(L"PmCliFirst-", store));
  TCliProcess two(L"repair" + StoreOptions(L"PmCliSecond-", store));
  // Both outputs are read at once: a writer blocked on a full pipe would hold the store's lock.
  TProgramRun ranOne;
  std::thread reader([&] { ranOne = one.Finish(); });
  const TProgramRun ranTwo = two.Finish();
  reader.join();
  // Each either repaired everything or stopped at the lock without changing anything.
  for (const TProgramRun* run : std::initializer_list<const TProgramRun*>{&ranOne, &ranTwo})
    EXPECT_TRUE(run->ExitCode == 0 || run->Errors.find("in use") != std::string::npos) << run->Errors;
  EXPECT_EQ(first.Remaining() == 0, ranOne.ExitCode == 0);
  EXPECT_EQ(second.Remaining() == 0, ranTwo.ExitCode == 0);
  first.ExpectNothingLost(store);
  second.ExpectNothingLost(store);
}

TEST(PathmenderCliTest, ARepairKilledPartWayLosesNothing) {
  TTempFolder store;
  const std::wstring marker = L"PmCliKill-" + UniqueTestName();
  const TPlantedValues planted(marker, 2000);
  const std::wstring options = StoreOptions(marker, store);
  // Killed once right after its first deletions, once half-way through what is left.
  for (const size_t leftWhenKilled : {planted.Names.size() - 1, planted.Names.size() / 2}) {
    TCliProcess repair(L"repair" + options);
    ASSERT_TRUE(PumpMessagesUntil([&] { return planted.Remaining() <= leftWhenKilled; }, 300000));
    repair.Kill();
    ASSERT_GT(planted.Remaining(), 0u);
    planted.ExpectNothingLost(store);
  }
  // The store still takes a repair, and every record restores its value.
  const TProgramRun last = RunCli(L"repair" + options);
  EXPECT_EQ(last.ExitCode, 0u) << last.Errors;
  EXPECT_EQ(planted.Remaining(), 0u);
  planted.ExpectNothingLost(store);
  TBackupsManager manager(store.Path());
  for (int32_t index = 0; index < static_cast<int32_t>(manager.Sections().size()); ++index)
    RestoreCleanerRecord(manager, index);
  for (size_t i = 0; i < planted.Names.size(); ++i)
    EXPECT_EQ(RegistryReadString(TRootKey::CurrentUser, planted.Key.Path(), planted.Names[i]),
              L"data " + std::to_wstring(i));
}

// A service key whose 400 subkeys refuse reading: its repair opens them to
// everyone to save the tree. Killed at any moment, the next start of the
// console gives every key that is left its own list back.
TEST(PathmenderCliTest, ARepairKilledWhileKeysAreOpenLeavesNoneOpen) {
  TTempFolder store;
  const std::wstring marker = L"PmCliAcl-" + UniqueTestName();
  const std::wstring service = L"SYSTEM\\CurrentControlSet\\Services\\" + marker;
  const std::wstring refusing = L"D:P(D;;KR;;;WD)(A;;KA;;;BA)";
  const std::wstring journal = store.Path() + L"accesslists.journal";
  const auto journalSize = [&] {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    return ::GetFileAttributesExW(journal.c_str(), GetFileExInfoStandard, &data) ? data.nFileSizeLow : 0ul;
  };
  // At its first entry, and with about half of the keys open.
  for (const DWORD killAt : {1ul, 40000ul}) {
    SCOPED_TRACE(killAt);
    const TTestKey key(HKEY_LOCAL_MACHINE, service, 0);
    key.SetString(L"", L"ImagePath", L"C:\\" + marker + L"\\svc.exe -k x");
    std::vector<std::wstring> subkeys;
    for (int i = 0; i < 400; ++i) {
      subkeys.push_back(service + L"\\Part" + std::to_wstring(i));
      key.SetString(L"Part" + std::to_wstring(i), L"Data", L"kept");
      SetKeyAccessListText(HKEY_LOCAL_MACHINE, subkeys.back(), refusing);
    }
    const std::wstring before = KeyAccessListText(HKEY_LOCAL_MACHINE, subkeys.front());
    ASSERT_FALSE(before.empty());
    {
      TCliProcess repair(L"repair --match \"Services\\" + marker + L"\"" + StoreOption(store));
      ASSERT_TRUE(PumpMessagesUntil([&] { return journalSize() >= killAt; }, 300000));
      repair.Kill();
    }
    ASSERT_GT(journalSize(), 0ul) << "the kill came after the lists were back";
    EXPECT_EQ(RunCli(L"backups" + StoreOption(store)).ExitCode, 0u);
    EXPECT_EQ(::GetFileAttributesW(journal.c_str()), INVALID_FILE_ATTRIBUTES);
    size_t left = 0;
    for (const std::wstring& subkey : subkeys) {
      // A key that refuses reading is there all the same.
      if (RegistryKeyGone(TRootKey::LocalMachine, subkey, TRegistryView{0})) continue;
      ++left;
      EXPECT_EQ(KeyAccessListText(HKEY_LOCAL_MACHINE, subkey), before) << WideToUtf8(subkey);
      // Open, so that the test key's removal can go through it.
      SetKeyAccessListText(HKEY_LOCAL_MACHINE, subkey, L"D:(A;;KA;;;WD)");
    }
    EXPECT_GT(left, 0u);
  }
}

// A hive mounted by a run that has ended is unloaded at the next start; one of
// a running process is not.
TEST(PathmenderCliTest, AHiveAnEndedRunLeftMountedIsUnloaded) {
  TTempFolder store;
  TTestKey key(HKEY_CURRENT_USER, 0);
  key.SetString(L"", L"Name", L"saved");
  const std::wstring hive = store.Path() + L"saved.dat";
  ASSERT_TRUE(SaveKeyHive(TRootKey::CurrentUser, key.Path(), hive, 0));
  // The number of a process that has ended: one of our own runs.
  DWORD ended = 0;
  {
    TCliProcess run(L"backups" + StoreOption(store));
    ended = run.Id();
    run.Finish();
  }
  const std::wstring endedMount = L"Pathmender-" + std::to_wstring(ended) + L"-1-2";
  const std::wstring ownMount = L"Pathmender-" + std::to_wstring(::GetCurrentProcessId()) + L"-1-2";
  {
    const TPrivilegeBracket backup(L"SeBackupPrivilege");
    const TPrivilegeBracket restore(L"SeRestorePrivilege");
    ASSERT_EQ(::RegLoadKeyW(HKEY_USERS, endedMount.c_str(), hive.c_str()), ERROR_SUCCESS);
    ASSERT_EQ(::RegLoadKeyW(HKEY_USERS, ownMount.c_str(), hive.c_str()), ERROR_SUCCESS);
  }
  EXPECT_EQ(RunCli(L"backups" + StoreOption(store)).ExitCode, 0u);
  EXPECT_FALSE(RegistryKeyExists(TRootKey::Users, endedMount, TRegistryView{0}));
  EXPECT_TRUE(RegistryKeyExists(TRootKey::Users, ownMount, TRegistryView{0}));
  const TPrivilegeBracket restore(L"SeRestorePrivilege");
  EXPECT_EQ(::RegUnLoadKeyW(HKEY_USERS, ownMount.c_str()), ERROR_SUCCESS);
}

TEST(PathmenderCliTest, AStoreThatCannotBeUsedStopsTheRepairBeforeItChangesAnything) {
  TTempFolder store;
  const TPlantedValues planted(L"PmCliLocked-" + UniqueTestName(), 3);
  const std::wstring ini = store.WriteFile(L"backups.ini", "[Count]\r\nCount=0\r\n\r\n");
  ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_READONLY);
  const TProgramRun readOnly = RunCli(L"repair" + StoreOptions(L"PmCliLocked-", store));
  ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readOnly.ExitCode, 3u);
  EXPECT_NE(readOnly.Errors.find("read-only"), std::string::npos) << readOnly.Errors;
  EXPECT_EQ(planted.Remaining(), 3u);

  store.WriteFile(L"backups.ini", "[Count]\r\n[0]\r\nType=T\r\n[0]\r\nType=T\r\n");
  const TProgramRun damaged = RunCli(L"repair" + StoreOptions(L"PmCliLocked-", store));
  EXPECT_EQ(damaged.ExitCode, 3u);
  EXPECT_NE(damaged.Errors.find("line 4"), std::string::npos) << damaged.Errors;
  EXPECT_EQ(planted.Remaining(), 3u);
  EXPECT_EQ(store.ReadFile(L"backups.ini"), "[Count]\r\n[0]\r\nType=T\r\n[0]\r\nType=T\r\n");
}

// The rows run in order; a later one may use what an earlier one left, as
// the records of the repair into `good`.
TEST(PathmenderCliTest, EachCommandGivesEachOfItsExitCodes) {
  const std::wstring marker = L"PmCliExit-" + UniqueTestName();
  TTestKey vendor(HKEY_CURRENT_USER, L"Software\\" + marker, 0);
  vendor.CreateSubkey(L"Empty");
  vendor.SetString(L"", L"C:\\Gone\\" + marker + L".exe", L"");
  const std::wstring match = L" --match " + marker;
  TTempFolder good;
  TTempFolder damaged;
  damaged.WriteFile(L"backups.ini", "[Count]\r\n[0]\r\nType=T\r\n[0]\r\nType=T\r\n");
  // Readable, but its file cannot be replaced, as on a full disk: no repair gets its record.
  TTempFolder unwritable;
  ::CreateDirectoryW((unwritable.Path() + L"backups.ini.new").c_str(), nullptr);
  TTempFolder foreign;
  foreign.WriteFile(L"backups.ini", "[Count]\r\n[0]\r\nType=T\r\n");

  std::wstring upperMarker = marker;
  for (wchar_t& c : upperMarker) c = static_cast<wchar_t>(::towupper(c));
  const std::string findings = "view\tkind\tplace\titem\treason\tstate\tdescription\n";
  const std::string repairs = "outcome\tview\tkind\tplace\titem\treason\tstate\tdescription\terror\n";
  const std::string noSuchRecord = "Record 2 cannot be restored: the store has no such record";

  struct TCase {
    std::wstring Arguments;
    DWORD ExitCode;
    std::string Says;    // on standard error
    std::string Prints;  // on standard output
  };
  const TCase cases[] = {
      {L"scan --match NothingHere-" + marker, 0, "\n0 findings", findings},
      {L"scan" + match, 1, "\n2 findings", findings},
      {L"scan" + match + L" --skip Empty", 1, "\n1 findings", "\tvalue\t"},
      {L"scan" + match + L" --skip Empty --skip .exe", 0, "\n0 findings", findings},
      // Windows names are compared without letter case; so are the texts that pick them.
      {L"scan --match " + upperMarker, 1, "\n2 findings", "\tempty key\t"},
      {L"scan" + match + L" --skip EMPTY", 1, "\n1 findings", "\tvalue\t"},
      {L"scan --skip", 2, "pathmender-cli: --skip needs its TEXT\nRun \"pathmender-cli scan --help\" for help.\n", ""},
      {L"scan --yaml", 2, "pathmender-cli: \"--yaml\" is no option\n", ""},
      {L"scan extra", 2, "scan takes no argument like \"extra\"", ""},
      {L"scan --json --json-lines", 2, "--json and --json-lines exclude each other", ""},
      {L"repair" + match + StoreOption(damaged), 3, "line 4", ""},
      {L"repair" + match + StoreOption(unwritable), 1, "0 repaired, 2 could not be repaired",
       repairs + "not repaired\t"},
      {L"repair" + match + StoreOption(good), 0, "2 repaired, 0 could not be repaired", repairs + "repaired\t"},
      {L"repair --store", 2, "--store needs its FOLDER", ""},
      {L"repair --store \"" + good.Path() + L"none\"", 3, "there is no backup store in \"", ""},
      {L"backups --store \"" + good.Path() + L"none\"", 3, "none\\\": no such folder", ""},
      {L"backups --match x" + StoreOption(good), 2, "backups takes no --match", ""},
      {L"backups" + StoreOption(good), 0, "", BackupsColumns + "0\t"},
      {L"backups --json-lines" + StoreOption(good), 0, "", "{\"record\":1,"},
      {L"backups --json-lines" + StoreOption(good), 0, "", "\"state\":\"kept\",\"restored\":null,"},
      {L"backups" + StoreOption(damaged), 3, "line 4", ""},
      {L"backups extra" + StoreOption(good), 2, "backups takes no argument", ""},
      {L"restore 0" + StoreOption(good), 0, "1 restored, 0 restored already, 0 not restored",
       RestoreColumns + "0\trestored\t\t"},
      {L"restore 2" + StoreOption(good), 3, "0 restored, 0 restored already, 1 not restored",
       "\n2\tnot restored\t\t\t" + noSuchRecord + "\n"},
      {L"restore 0 --trust-old" + StoreOption(foreign), 3, "", "of a kind this program does not know"},
      {L"restore 0" + StoreOption(foreign), 3, "record 0: --trust-old restores it",
       "\n0\tunsealed\t\t\tRecord 0 cannot be restored: it carries no seal"},
      {L"restore 0" + StoreOption(damaged), 3, "line 4", ""},
      {L"restore" + StoreOption(good), 2, "restore needs the numbers of the records", ""},
      // Newest first, and one that cannot be restored stops none of the others.
      {L"restore 0 1" + StoreOption(good), 0, "1 restored, 1 restored already", "\\Empty\t\n0\trestored already\t"},
      {L"restore 0 2 1" + StoreOption(good), 3, "0 restored, 2 restored already, 1 not restored",
       "\n2\tnot restored\t\t\t" + noSuchRecord + "\n1\trestored already\t"},
      // JSON: the record a number, an earlier restore's time or null.
      {L"restore 1 --json-lines" + StoreOption(good), 0, "",
       "{\"record\":1,\"outcome\":\"restored already\",\"restored\":\"2"},
      {L"restore 2 --json" + StoreOption(good), 3, "",
       "[{\"record\":2,\"outcome\":\"not restored\",\"restored\":null,\"description\":\"\",\"error\":\"" +
           noSuchRecord + "\"}]\n"},
      {L"restore 0 x" + StoreOption(good), 2, "\"x\" is no record number", ""},
      {L"restore x" + StoreOption(good), 2, "Run \"pathmender-cli restore --help\"", ""},
      {L"restore 1x" + StoreOption(good), 2, "\"1x\" is no record number", ""},
      {L"restore -1" + StoreOption(good), 2, "\"-1\" is no record number", ""},
      {L"restore +1" + StoreOption(good), 2, "\"+1\" is no record number", ""},
      {L"restore 99999999999" + StoreOption(good), 2, "\"99999999999\" is no record number", ""},
      {L"report \"" + good.Path() + L"no such folder\\r.txt\"", 3,
       "error: the report cannot be written to \"" + WideToUtf8(good.Path()) + "no such folder\\r.txt\": ", ""},
      {L"report --json", 2, "report takes no --json", ""},
      {L"report a.txt b.txt", 2, "\"b.txt\" is one more", ""},
      {L"support --name Pat", 2, "support needs --email ADDRESS", ""},
      {L"support --email pat@example.com", 2, "support needs --name NAME", ""},
      {L"support --name Pat --email pat@example.com --ftp 127.0.0.1:0", 2, "--ftp 127.0.0.1:0: the port must be", ""},
      {L"support --name Pat --email pat@example.com --smtp 127.0.0.1:65536", 2,
       "--smtp 127.0.0.1:65536: the port must be a number from 1 to 65535", ""},
      {L"support --name Pat --email pat@example.com --attach", 2, "--attach needs its FILE", ""},
      // Refused before anything is built or sent.
      {L"support --name Pat --email pat --ftp 127.0.0.1:1", 2,
       "pathmender-cli: --email \"pat\" is no mail address: it needs a name, an @ and a domain with a dot\n", ""},
      {L"support --name Pat --email pat@host --ftp 127.0.0.1:1", 2, "--email \"pat@host\" is no mail address", ""},
      {L"support --name Pat --email @x.org --ftp 127.0.0.1:1", 2, "--email \"@x.org\" is no mail address", ""},
      {L"", 2, "pathmender-cli: a command is needed\n\npathmender-cli: the wizard's", ""},
      {L"frobnicate", 2, "pathmender-cli: \"frobnicate\" is no command\nRun \"pathmender-cli --help\" for help.\n", ""},
      {L"help frobnicate", 2, "pathmender-cli: \"frobnicate\" is no command\nRun \"pathmender-cli --help\" for help.\n",
       ""},
      {L"help scan repair", 2, "help is for one command; \"repair\" is one more", ""},
  };
  for (const TCase& row : cases) {
    const TProgramRun run = RunCli(row.Arguments);
    const std::string label = WideToUtf8(row.Arguments) + "\n" + run.Output + run.Errors;
    EXPECT_EQ(run.ExitCode, row.ExitCode) << label;
    EXPECT_NE(run.Errors.find(row.Says), std::string::npos) << label;
    EXPECT_NE(run.Output.find(row.Prints), std::string::npos) << label;
    // A usage error writes nothing but its message.
    if (row.ExitCode == 2) {
      EXPECT_EQ(run.Output, "") << label;
    }
  }
}

// A value that is there again with other data is left as it is, and the
// restore says how to put the record back all the same.
TEST(PathmenderCliTest, ARestoreOverOtherDataSaysHowToReplaceIt) {
  TTempFolder store;
  const std::wstring marker = L"PmCliAgain-" + UniqueTestName();
  const std::wstring gone = L"C:\\Gone\\" + marker + L".exe";
  TTestKey vendor(HKEY_CURRENT_USER, L"Software\\" + marker, 0);
  vendor.SetString(L"", gone, L"first");
  ASSERT_EQ(RunCli(L"repair" + StoreOptions(marker, store)).ExitCode, 0u);
  vendor.SetString(L"", gone, L"second");

  const TProgramRun refused = RunCli(L"restore 0" + StoreOption(store));
  EXPECT_EQ(refused.ExitCode, 3u) << refused.Errors;
  EXPECT_EQ(refused.Output.rfind(RestoreColumns + "0\texists again\t\t", 0), 0u) << refused.Output;
  EXPECT_NE(refused.Output.find("exists again with other data\n"), std::string::npos) << refused.Output;
  EXPECT_NE(refused.Errors.find("record 0: --replace saves what is there now as a new record and restores this one\n"),
            std::string::npos)
      << refused.Errors;
  EXPECT_EQ(RegistryReadString(TRootKey::CurrentUser, vendor.Path(), gone), L"second");

  const TProgramRun replaced = RunCli(L"restore 0 --replace --json-lines" + StoreOption(store));
  EXPECT_EQ(replaced.ExitCode, 0u) << replaced.Errors;
  const auto line = nlohmann::json::parse(replaced.Output.substr(0, replaced.Output.find('\n')));
  EXPECT_EQ(line.at("record"), 0);
  EXPECT_EQ(line.at("outcome"), "restored");
  EXPECT_EQ(RegistryReadString(TRootKey::CurrentUser, vendor.Path(), gone), L"first");
  // What was there went into a record of its own.
  const TProgramRun listed = RunCli(L"backups --json" + StoreOption(store));
  EXPECT_EQ(nlohmann::json::parse(listed.Output).size(), 2u) << listed.Output;
}

// Help is asked for in any of the usual ways and goes to standard output;
// a command's help shows the options that command takes and no other.
TEST(PathmenderCliTest, HelpIsWrittenWhenAskedFor) {
  struct TCase {
    std::wstring Arguments;
    std::string Begins;
    std::vector<std::string> Holds;
    std::vector<std::string> Lacks;
  };
  const std::string program = "pathmender-cli: the wizard's scan, repair, undo and support request";
  const std::vector<std::string> everyCommand = {
      "pathmender-cli scan [--json | --json-lines]", "pathmender-cli restore N [N]...",
      "pathmender-cli support --name NAME --email ADDRESS", "\nExit codes:\n", "--keep FOLDER"};
  // A command's exit codes: its own, with their meaning for it.
  const std::string usage = "  2  the command line was not understood";
  const TCase cases[] = {
      {L"--help", program, everyCommand, {}},
      {L"-h", program, everyCommand, {}},
      {L"/?", program, everyCommand, {}},
      {L"-?", program, everyCommand, {}},
      {L"help", program, everyCommand, {}},
      {L"help /?", program, everyCommand, {}},
      {L"scan /?",
       "Usage: pathmender-cli scan [--json | --json-lines]",
       {"--match TEXT", "\nExit codes:\n  0  nothing found\n  1  something found\n" + usage, "\n  3  an error"},
       {"--store", "repaired", "scan: "}},
      {L"help scan", "Usage: pathmender-cli scan", {"--skip TEXT", "  1  something found\n"}, {"--replace"}},
      {L"repair -?",
       "Usage: pathmender-cli repair",
       {"--store FOLDER", "  0  every finding repaired, or none found\n  1  some finding not repaired", usage},
       {"nothing found", "--replace"}},
      {L"restore --help",
       "Usage: pathmender-cli restore N [N]... [--json | --json-lines] [--replace]",
       {"--replace", "--store FOLDER", "--json-lines", "  0  every record put back", usage, "  3  some record not"},
       {"--match", "--skip", "\n  1  "}},
      {L"help restore", "Usage: pathmender-cli restore N", {"--replace"}, {"--match"}},
      {L"restore 0 /?", "Usage: pathmender-cli restore N", {"--trust-old"}, {"--skip"}},
      {L"backups -h --match",
       "Usage: pathmender-cli backups",
       {"--json-lines", "--store FOLDER", "  0  every record listed\n" + usage},
       {"--match", "--skip", "\n  1  "}},
      {L"report --help",
       "Usage: pathmender-cli report [FILE]",
       {"ANSI code page", "--debug", "  0  written\n" + usage},
       {"--json", "--store", "\n  1  "}},
      // What a support request is and how it travels, in the words its user knows.
      {L"support -?",
       "Usage: pathmender-cli support --name NAME --email ADDRESS",
       {"programs and settings", "password-protected ZIP archive", "by FTP", "by mail",
        "  0  uploaded and announced\n" + usage},
       {"encrypted", "--json", "\n  1  "}},
  };
  for (const TCase& row : cases) {
    const TProgramRun run = RunCli(row.Arguments);
    const std::string label = WideToUtf8(row.Arguments) + "\n" + run.Output;
    EXPECT_EQ(run.ExitCode, 0u) << label;
    EXPECT_EQ(run.Errors, "") << label;
    EXPECT_EQ(run.Output.rfind(row.Begins, 0), 0u) << label;
    for (const std::string& text : row.Holds) EXPECT_NE(run.Output.find(text), std::string::npos) << text << label;
    for (const std::string& text : row.Lacks) EXPECT_EQ(run.Output.find(text), std::string::npos) << text << label;
  }
}

// What the store holds is shown on one line each: a line break in a record's
// description cannot make up lines; a damaged description costs its record only.
TEST(PathmenderCliTest, StoreTextsStayOnTheirLinesAndADamagedRecordIsNamed) {
  const std::wstring key = L"Software\\PmCliStore-" + UniqueTestName();
  TTempFolder store;
  store.WriteFile(L"backups.ini",
                  "[Count]\r\nCount=2\r\nLastCode=2\r\n"
                  "[0]\r\nType=TRegStrDataProduct\r\nExactDesc=line%000D%000Arestored%0020record%00209:%0020fake\r\n"
                  "RootKey=-2147483647\r\nKey=" +
                      WideToUtf8(key) +
                      "\r\nValue=\r\nData=x\r\n"
                      "[1]\r\nType=B\r\nExactDesc=%ZZZZ\r\n");
  const TProgramRun listed = RunCli(L"backups" + StoreOption(store));
  EXPECT_EQ(listed.ExitCode, 3u) << listed.Errors;
  EXPECT_NE(listed.Output.find("\tline\\r\\nrestored record 9: fake\n"), std::string::npos) << listed.Output;
  EXPECT_NE(listed.Errors.find("record 1: "), std::string::npos) << listed.Errors;
  // Written by hand, as by an older build: it carries no seal.
  const TProgramRun refused = RunCli(L"restore 0" + StoreOption(store));
  EXPECT_EQ(refused.ExitCode, 3u) << refused.Errors;
  EXPECT_NE(refused.Output.find("\n0\tunsealed\t\tline\\r\\nrestored record 9: fake\t"), std::string::npos)
      << refused.Output;
  EXPECT_NE(refused.Errors.find("record 0: --trust-old restores it"), std::string::npos) << refused.Errors;
  const TProgramRun restored = RunCli(L"restore 0 --trust-old" + StoreOption(store));
  EXPECT_EQ(restored.ExitCode, 0u) << restored.Errors;
  EXPECT_EQ(restored.Output, RestoreColumns + "0\trestored\t\tline\\r\\nrestored record 9: fake\t\n");
  ::RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

// Each row: a name, then the JSON text DumpJson writes for it.
TEST(ConsoleJsonTest, EveryNameIsWrittenExactly) {
  struct TCase {
    std::wstring Name;
    std::wstring Json;
    bool NlohmannReadsIt;  // it refuses a lone surrogate's escape
  };
  const TCase cases[] = {
      {L"C:\\Tools\\app.exe", L"\"C:\\\\Tools\\\\app.exe\"", true},
      {L"", L"\"\"", true},
      {L"a\tb\r\n\x01\x1f\x7f\"", L"\"a\\tb\\r\\n\\u0001\\u001f\x7f\\\"\"", true},
      {L"\u00e9\u03a9", L"\"\u00e9\u03a9\"", true},
      {L"\xD83D\xDE00", L"\"\xD83D\xDE00\"", true},
      {L"a\xD800"
       L"b",
       L"\"a\\ud800b\"", false},
      {L"a\xDBFF", L"\"a\\udbff\"", false},
      {L"\xDC00z", L"\"\\udc00z\"", false},
      {L"\xDE00\xD83D", L"\"\\ude00\\ud83d\"", false},
      {L"\xD800\xD83D\xDE00", L"\"\\ud800\xD83D\xDE00\"", false},
      {L"\\ud800", L"\"\\\\ud800\"", true},
      // What carries a lone surrogate, as itself.
      {L"\xFDD0", L"\"\xFDD0\"", true},
      {L"\xFDD0\xFDD0", L"\"\xFDD0\xFDD0\"", true},
      {L"\xFDD0\xE000", L"\"\xFDD0\xE000\"", true},
      {L"\xE000\xE7FF", L"\"\xE000\xE7FF\"", true},
      {L"\xFDD0\xD800", L"\"\xFDD0\\ud800\"", false},
      {L"\xDFFF\xFDD0\xE7FF", L"\"\\udfff\xFDD0\xE7FF\"", false},
  };
  std::set<std::wstring> written;
  for (const TCase& row : cases) {
    const std::string label = "row " + std::to_string(&row - cases);
    const std::wstring json = DumpJson(nlohmann::ordered_json(ToJsonString(row.Name)));
    EXPECT_EQ(json, row.Json) << label;
    written.insert(json);
    EXPECT_EQ(ReadJsonString(json), row.Name) << label;
    EXPECT_EQ(FromJsonString(ToJsonString(row.Name)), row.Name) << label;
    if (row.NlohmannReadsIt) {
      EXPECT_EQ(nlohmann::json::parse(WideToUtf8(json)), WideToUtf8(row.Name)) << label;
    }
  }
  EXPECT_EQ(written.size(), std::size(cases));
  // Among other fields, as the console program prints them.
  const nlohmann::ordered_json finding = {{"key", ToJsonString(L"HKEY_CURRENT_USER\\a\xD800")}, {"view", 64}};
  EXPECT_EQ(DumpJson(finding), L"{\"key\":\"HKEY_CURRENT_USER\\\\a\\ud800\",\"view\":64}");
}

// Each kind of the fixed checks, planted in the session's own system: listed,
// repaired with a record, and restored newest first.
TEST(PathmenderCliTest, TheFixedChecksFindingsAreListedRepairedAndRestored) {
  const std::wstring marker = L"PmFixed-" + UniqueTestName();
  TTempFolder store;
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring file = std::wstring(windows) + L"\\temp2.exe";
  {
    TFileHandle planted(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(planted) << "a file of the malware list is already there";
    DWORD written = 0;
    ::WriteFile(planted.Get(), marker.data(), static_cast<DWORD>(marker.size() * sizeof(wchar_t)), &written, nullptr);
  }
  const std::wstring handler = L".bat\\PersistentHandler";
  const bool handlerExisted = RegistryKeyExists(TRootKey::ClassesRoot, handler, TRegistryView{0});
  const auto oldHandler = RegistryReadString(TRootKey::ClassesRoot, handler, L"", TRegistryView{0});
  const auto setHandler = [&](const std::wstring& data) {
    ::RegSetKeyValueW(HKEY_CLASSES_ROOT, handler.c_str(), nullptr, REG_SZ, data.c_str(),
                      static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  };
  setHandler(L"{" + marker + L"}");
  TTestKey service(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + marker, 0);
  service.SetString(L"", L"ImagePath", L"C:\\" + marker + L"\\svc.exe -k x");
  service.SetString(L"Parameters", L"Keep", L"me");

  struct TKindCase {
    std::wstring Match;
    std::string Kind;
    std::string Field;  // the field that names what was found
    std::wstring Named;
    std::wstring Reason;
  } const kinds[] = {
      {L"\\temp2.exe", "file", "path", file, L"malware is known to leave a file of this name"},
      {L"{" + marker + L"}", "data", "key", L"HKEY_CLASSES_ROOT\\" + handler,
       L"it should be \"{5e941d80-bf96-11cd-b579-08002b30bfeb}\""},
      {L"Services\\" + marker, "regkey", "key", L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + marker,
       L"C:\\" + marker + L"\\svc.exe is gone"},
  };
  for (const TKindCase& kind : kinds) {
    const TProgramRun scan = RunCli(L"scan --json-lines --match \"" + kind.Match + L"\"");
    ASSERT_EQ(scan.ExitCode, 1u) << scan.Errors;
    const auto object = nlohmann::json::parse(scan.Output.substr(0, scan.Output.find('\n')));
    EXPECT_EQ(object.at("kind"), kind.Kind);
    EXPECT_EQ(object.at(kind.Field), WideToUtf8(kind.Named));
    // The reason alone, and the window's line saying it after what was found.
    EXPECT_EQ(object.at("reason"), WideToUtf8(kind.Reason));
    const std::string description = object.at("description");
    EXPECT_EQ(description.substr(description.size() - std::min(description.size(), kind.Reason.size() + 2)),
              ": " + WideToUtf8(kind.Reason));
    const TProgramRun repair = RunCli(L"repair --json-lines --match \"" + kind.Match + L"\"" + StoreOption(store));
    EXPECT_EQ(repair.ExitCode, 0u) << repair.Output << repair.Errors;
    EXPECT_NE(repair.Output.find("\"outcome\":\"repaired\""), std::string::npos) << repair.Output;
  }
  EXPECT_EQ(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(RegistryReadString(TRootKey::ClassesRoot, handler, L"", TRegistryView{0}),
            L"{5e941d80-bf96-11cd-b579-08002b30bfeb}");
  EXPECT_FALSE(service.Exists(L""));

  const TProgramRun listed = RunCli(L"backups" + StoreOption(store));
  EXPECT_EQ(std::count(listed.Output.begin(), listed.Output.end(), '\n'), 4);  // the columns' names and 3 records
  for (const wchar_t* index : {L"2", L"1", L"0"}) {
    const TProgramRun restored = RunCli(std::wstring(L"restore ") + index + StoreOption(store));
    EXPECT_EQ(restored.ExitCode, 0u) << restored.Errors;
  }
  EXPECT_EQ(ReadFileIfExists(file),
            std::string(reinterpret_cast<const char*>(marker.data()), marker.size() * sizeof(wchar_t)));
  ::DeleteFileW(file.c_str());
  EXPECT_EQ(RegistryReadString(TRootKey::ClassesRoot, handler, L"", TRegistryView{0}), L"{" + marker + L"}");
  EXPECT_EQ(RegistryReadString(TRootKey::LocalMachine, service.Sub(L"Parameters"), L"Keep", TRegistryView{0}), L"me");
  if (!handlerExisted)
    RegistryDeleteKey(TRootKey::ClassesRoot, handler, TRegistryView{0});
  else if (oldHandler)
    setHandler(*oldHandler);
  // Fixed checks' records leave the store once restored.
  EXPECT_EQ(RunCli(L"backups" + StoreOption(store)).Output, BackupsColumns);
}

// This Wine has no msconfig.exe, and nothing beside the program to restore it
// from: the console lists it and says honestly that it stays missing. It is
// looked for in the real system folder, which the 32-bit build names Sysnative.
TEST(PathmenderCliTest, AMissingSystemProgramIsListedAndItsFailedRepairSaysWhy) {
  const std::wstring program = NativeSystemFolder() + L"\\msconfig.exe";
  ASSERT_EQ(::GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES) << "this prefix has msconfig.exe";
  TTempFolder store;
  const TProgramRun scan = RunCli(L"scan --json-lines --match msconfig.exe");
  ASSERT_EQ(scan.ExitCode, 1u) << scan.Errors;
  const auto listed = nlohmann::json::parse(scan.Output.substr(0, scan.Output.find('\n')));
  EXPECT_EQ(listed.at("kind"), "sysfile");
  EXPECT_EQ(listed.at("path"), WideToUtf8(program));
  EXPECT_EQ(listed.at("reason"), WideToUtf8(program + L" is missing"));
  EXPECT_EQ(listed.at("description"),
            "Critical system file msconfig.exe not found: " + WideToUtf8(program) + " is missing");
  const TProgramRun repair = RunCli(L"repair --json-lines --match msconfig.exe" + StoreOption(store));
  ASSERT_EQ(repair.ExitCode, 1u) << repair.Errors;
  const auto outcome = nlohmann::json::parse(repair.Output.substr(0, repair.Output.find('\n')));
  EXPECT_EQ(outcome.at("outcome"), "not repaired");
  EXPECT_NE(outcome.at("error").get<std::string>().find("still missing"), std::string::npos) << repair.Output;
  EXPECT_EQ(::GetFileAttributesW(program.c_str()), INVALID_FILE_ATTRIBUTES);
  // It adds a file and removes nothing.
  EXPECT_EQ(RunCli(L"backups" + StoreOption(store)).Output, BackupsColumns);
}

// A value of the report's own, beside whatever the Run key holds.
class TRunValue {
public:
  TRunValue(const std::wstring& name, DWORD number) : FName(name) {
    ::RegSetKeyValueW(HKEY_CURRENT_USER, RunKey, FName.c_str(), REG_DWORD, &number, sizeof number);
  }
  ~TRunValue() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, RunKey, FName.c_str()); }
  TRunValue(const TRunValue&) = delete;
  TRunValue& operator=(const TRunValue&) = delete;

private:
  static constexpr const wchar_t* RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  std::wstring FName;
};

TEST(PathmenderCliTest, ReportIsWrittenWholeWithItsProgress) {
  const std::wstring marker = L"PmReport-" + UniqueTestName();
  const TRunValue odd(marker, 7);
  TTempFolder folder;
  const TProgramRun run = RunCli(L"report \"" + folder.Path() + L"user_report.txt\"");
  ASSERT_EQ(run.ExitCode, 0u) << run.Errors;
  const std::string report = folder.ReadFile(L"user_report.txt");
  EXPECT_EQ(report.rfind("Corvanti report generator\r\nReport generated ", 0), 0u) << report.substr(0, 200);
  for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
    ASSERT_EQ(report[at - 1], '\r') << "a line break without CR at byte " << at;
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  // A number where a string belongs is shown and the report goes on to its end.
  EXPECT_NE(report.find("\r\n\tValue:\t" + WideToUtf8(marker) + "\r\n\tData:\t7 (REG_DWORD)\r\n"), std::string::npos);
  for (const char* heading :
       {"\r\n\r\nProcesses:\r\n", "\r\n\r\nRegistry autorun:\r\n", "\r\nExtra context menu:\r\n",
        "\r\n\r\nHKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls:\r\n"})
    EXPECT_NE(report.find(heading), std::string::npos) << heading;
  EXPECT_NE(run.Errors.find("report: section 1 of 50, Processes\n"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("report: section 50 of 50, AppCertDlls\n"), std::string::npos) << run.Errors;
  EXPECT_NE(run.Errors.find("report written to "), std::string::npos) << run.Errors;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The text of the line that begins with the start, up to its end; empty when there is none.
std::string LineAfter(const std::string& text, const std::string& start) {
  const size_t at = text.find(start);
  if (at == std::string::npos) return {};
  const size_t end = text.find('\n', at);
  return text.substr(at + start.size(), end - at - start.size());
}

// Both requests keep a copy in one folder: the second beside the first, never over it.
TEST(PathmenderCliTest, SupportRequestIsSentOrKeptWhereTheUserIsTold) {
  const auto ports = DeliveryServerPorts();
  ASSERT_EQ(ports.count("smtp"), 1u) << "the delivery servers do not run";
  TTempFolder files;
  TTempFolder kept;
  const std::wstring attached = files.WriteFile(L"notes.txt", "seen at every start");
  const std::wstring request = L"support --name Pat --email pat@example.com --attach \"" + attached + L"\"" +
                               L" --smtp 127.0.0.1:" + std::to_wstring(ports.at("smtp")) + L" --keep \"" +
                               kept.Path().substr(0, kept.Path().size() - 1) + L"\"";

  const TProgramRun sent = RunCli(request + L" --ftp 127.0.0.1:" + std::to_wstring(ports.at("ftp")));
  EXPECT_EQ(sent.ExitCode, 0u) << sent.Errors;
  for (const char* line :
       {"Collecting information about your configuration...\n", "System information collected successfully\n",
        "Connected.\n", "Transfer complete\n", "Notifying support team...\n", "sent to the support team\n"})
    EXPECT_EQ(Count(sent.Errors, line), 1u) << line << sent.Errors;
  EXPECT_EQ(LineAfter(sent.Errors, "archive kept as "), WideToUtf8(kept.Path() + L"user_report.zip")) << sent.Errors;

  // Nothing listens on port 1: the upload fails at once, no mail is sent,
  // and the archive stays where the message says.
  const TProgramRun refused = RunCli(request + L" --ftp 127.0.0.1:1");
  EXPECT_EQ(refused.ExitCode, 3u) << refused.Errors;
  EXPECT_EQ(Count(refused.Errors, "Error encountered while sending report: "), 1u) << refused.Errors;
  EXPECT_EQ(Count(refused.Errors, "Notifying support team..."), 0u) << refused.Errors;
  EXPECT_EQ(LineAfter(refused.Errors, "archive kept as "), WideToUtf8(kept.Path() + L"user_report (2).zip"))
      << refused.Errors;
  const std::string first = kept.ReadFile(L"user_report.zip");
  const std::string second = kept.ReadFile(L"user_report (2).zip");
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(second.empty());
  EXPECT_NE(first, second);
  const std::wstring archive = Utf8ToWide(LineAfter(refused.Errors, "sending failed; the archive is kept as "));
  ASSERT_FALSE(archive.empty()) << refused.Errors;
  EXPECT_EQ(ReadFileIfExists(archive), second) << WideToUtf8(archive);
  ::DeleteFileW(archive.c_str());
  ::RemoveDirectoryW(archive.substr(0, archive.find_last_of(L'\\')).c_str());
}

// What would stop the request is found before the system report is built,
// and nothing is left behind.
TEST(PathmenderCliTest, SupportRefusesAMissingKeepFolderOrAnUnreadableAttachmentFirst) {
  TTempFolder files;
  const std::wstring locked = files.WriteFile(L"locked.log", "held by another program");
  const TKernelHandle holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  const std::wstring request = L"support --name Pat --email pat@example.com --ftp 127.0.0.1:1 ";
  const struct {
    std::wstring Arguments;
    std::string Says;
  } cases[] = {
      {L"--keep \"" + files.Path() + L"no such folder\"", "no such folder"},
      {L"--keep \"" + locked + L"\"", "is a file, not a folder"},
      {L"--attach \"" + files.Path() + L"gone.png\"", "gone.png"},
      {L"--attach \"" + locked + L"\"", "locked.log"},
  };
  for (const auto& c : cases) {
    const TProgramRun run = RunCli(request + c.Arguments);
    EXPECT_EQ(run.ExitCode, 3u) << WideToUtf8(c.Arguments) << "\n" << run.Errors;
    EXPECT_NE(run.Errors.find("error: "), std::string::npos) << run.Errors;
    EXPECT_NE(run.Errors.find(c.Says), std::string::npos) << run.Errors;
    EXPECT_EQ(run.Errors.find("Collecting information"), std::string::npos) << run.Errors;
  }
}

}  // namespace

/*
 * Tests for the startup-related area scanners: Run keys, logon shell, shared DLLs, help folders,
 * history, Start menu records, uninstall entries and fonts. Each test plants registry values, keys
 * or files tagged with a per-test marker. It then runs one scanner through RunScanner, which keeps
 * only findings whose description contains the given filter text, and compares descriptions and
 * reasons with an expected multimap. Planted values are deleted when the fixture is destroyed, and
 * TearDown puts the registry view flag back to 0.
 */
#include "scan/AddRemoveScannerUnit.h"
#include "registry/FileSystemViews.h"
#include "common/KnownFolders.h"
#include "common/PathExistence.h"
#include "scan/AutorunsScannerUnit.h"
#include "scan/FontsScannerUnit.h"
#include "scan/HelpFilePathesScannerUnit.h"
#include "scan/HistoryScannerUnit.h"
#include "scan/Rot13.h"
#include "scan/SharedDllsScannerUnit.h"
#include "scan/StartMenuScannerUnit.h"

#include "ScannerProbe.h"
#include "support/TestFixtures.h"

#include <shlobj.h>

#include <gtest/gtest.h>

namespace {

// Values planted in fixed system keys, removed again at the end.
class TPlantedValues {
public:
  // The view given to Plant is not recorded, so this deletes in the default view; values planted
  // in another view are deleted by the test itself. Created keys are left in place.
  ~TPlantedValues() {
    for (const auto& [root, key, name] : FValues) RegistryDeleteValue(root, key, name);
  }
  // The key is created first so the write succeeds even when the key did not exist yet.
  void Plant(TRootKey root, const std::wstring& key, const std::wstring& name, const std::wstring& data,
             TRegistryView view = 0) {
    RegistryCreateKey(root, key, view);
    RegistryWriteString(root, key, name, data, view);
    FValues.emplace_back(root, key, name);
  }

private:
  std::vector<std::tuple<TRootKey, std::wstring, std::wstring>> FValues;
};

class StartupScannerTest : public ::testing::Test {
protected:
  void SetUp() override { Folder.WriteFile(L"present.dll", "x"); }
  // RunScanner reads GetRegistryViewFlag, so resetting here keeps a test that switched views and
  // then failed from scanning the other view in later tests.
  void TearDown() override { SetRegistryViewFlag(0); }

  TTempFolder Folder;
  const std::wstring Marker = L"pm" + UniqueTestName();
  // Folder and Marker are declared above, so they are initialised before Gone uses them; Gone's
  // file name carries the marker, so a value named by it passes the filter.
  const std::wstring Gone = Folder.Path() + Marker + L"-gone.exe";
  const std::wstring Present = Folder.Path() + L"present.dll";
  TPlantedValues Planted;
};

// For each of the four keys: a value whose name is the missing file, a label whose quoted command
// names it with a switch, and a label pointing at an existing file; only the first two are
// expected, both with reason Gone.
TEST_F(StartupScannerTest, RunKeysReportValuesWhoseNameOrCommandIsAMissingFile) {
  const std::wstring current = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
  const std::pair<TRootKey, std::wstring> keys[] = {
      {TRootKey::LocalMachine, current + L"Run"},
      {TRootKey::CurrentUser, current + L"RunOnceEx"},
      {TRootKey::Users, L".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
      {TRootKey::LocalMachine, current + L"policies\\Explorer\\Run"},
  };
  TReasons expected;
  for (const auto& [root, key] : keys) {
    Planted.Plant(root, key, Gone, L"");
    Planted.Plant(root, key, Marker + L" label", L"\"" + Gone + L"\" /silent");
    Planted.Plant(root, key, Marker + L" sound", L"\"" + Present + L"\"");
    expected.emplace(ValueDescription(Gone, RootKeyName(root), key), Gone);
    expected.emplace(ValueDescription(Marker + L" label", RootKeyName(root), key), Gone);
  }
  EXPECT_EQ(RunScanner<TAutorunsScanner>(Marker).Reasons(), expected);
}

// The commands users meet at logon, each a label and its command under the
// user's Run key: found when the program or what its host runs is gone,
// naming that file; never when it works or cannot be judged.
TEST_F(StartupScannerTest, StartUpCommandsWhoseProgramOrScriptIsGone) {
  const std::wstring run = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring dir = Folder.Path();
  Folder.WriteFile(L"tool.exe", "x");
  std::wstring absent;
  // Looks for a drive letter from Y down to E that this machine lacks. If every one exists, absent
  // stays empty and that case becomes just " /x", still not expected as a finding.
  for (wchar_t letter = L'Y'; letter > L'D' && absent.empty(); --letter)
    if ((::GetLogicalDrives() & (1u << (letter - L'A'))) == 0) absent = std::wstring(1, letter) + L":\\Tools\\app.exe";
  struct TCase {
    std::wstring Command;
    std::wstring Gone;  // empty: not a finding
  };
  // Where a host runs something (rundll32, wscript, cmd start, explorer), the reason names the
  // hosted file rather than the host. UNC paths, the absent drive, URLs and an inline PowerShell
  // command are expected to give nothing.
  const TCase cases[] = {
      {L"\"" + dir + L"Gone App\\upd.exe\" /silent", dir + L"Gone App\\upd.exe"},
      {dir + L"Gone App\\upd.exe /silent", dir + L"Gone App\\upd.exe"},
      {L"rundll32.exe \"" + dir + L"gone.dll\",Start", dir + L"gone.dll"},
      {L"wscript.exe //B \"" + dir + L"gone.vbs\"", dir + L"gone.vbs"},
      {L"cscript //NoLogo " + dir + L"gone.js", dir + L"gone.js"},
      {L"mshta \"" + dir + L"gone.hta\"", dir + L"gone.hta"},
      {L"powershell -WindowStyle Hidden -File \"" + dir + L"gone.ps1\"", dir + L"gone.ps1"},
      {L"cmd /c start \"\" \"" + dir + L"gone.exe\"", dir + L"gone.exe"},
      {L"explorer \"" + dir + L"gone folder\"", dir + L"gone folder"},
      {L"\\\\?\\" + dir + L"gone.exe", dir + L"gone.exe"},
      {L"%SystemRoot%\\" + Marker + L"-gone.exe -q", WindowsFolder() + L"\\" + Marker + L"-gone.exe"},
      // Sound, or not to be judged.
      {dir + L"tool /background", L""},
      {L"\"" + Present + L"\"", L""},
      {L"rundll32.exe " + Present + L",Start", L""},
      {L"\\\\server\\share\\app.exe /x", L""},
      {absent + L" /x", L""},
      {L"http://example.com/app.exe", L""},
      {L"powershell -Command \"& '" + dir + L"gone.ps1'\"", L""},
  };
  TReasons expected;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The index keeps each case in its own value, and the marker lets the filter keep it.
    const std::wstring name = Marker + L" entry " + std::to_wstring(i);
    Planted.Plant(TRootKey::CurrentUser, run, name, cases[i].Command);
    if (!cases[i].Gone.empty()) expected.emplace(ValueDescription(name, L"HKEY_CURRENT_USER", run), cases[i].Gone);
  }
  EXPECT_EQ(RunScanner<TAutorunsScanner>(Marker).Reasons(), expected);
}

// A user whose profile is loaded beside the current one starts the same keys
// at the next logon. (Wine lets a test make the key a loaded hive would be.)
TEST_F(StartupScannerTest, EveryLoadedUsersRunKeysAreRead) {
  // A SID-like subkey under HKEY_USERS carrying the marker stands for a loaded profile. The
  // "_Classes" key beside it holds a Run value that must not show up.
  const std::wstring user = L"S-1-5-21-" + Marker;
  const TTestKey profile(HKEY_USERS, user, 0);
  const std::wstring run = user + L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  profile.SetString(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", L"updater", L"\"" + Gone + L"\" /x");
  const TTestKey classes(HKEY_USERS, user + L"_Classes", 0);  // a user's classes hold no Run keys
  classes.SetString(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"other", L"\"" + Gone + L"\"");
  EXPECT_EQ(RunScanner<TAutorunsScanner>(Marker).Reasons(),
            (TReasons{{ValueDescription(L"updater", L"HKEY_USERS", run), Gone}}));
}

// The user's own logon shell list: an entry beyond Windows' own that is gone.
TEST_F(StartupScannerTest, AUsersLogonShellNamingAGoneProgram) {
  const std::wstring winlogon = L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  // Only the second entry of the comma-separated list is gone. The filter is the key path because
  // the value name "Shell" has no marker.
  Planted.Plant(TRootKey::CurrentUser, winlogon, L"Shell", L"explorer.exe, " + Gone + L" /x");
  const TFindings findings = RunScanner<TAutorunsScanner>(winlogon);
  ASSERT_EQ(findings.Problems.size(), 1u);
  EXPECT_EQ(findings.Problems[0]->GetDescription(), ValueDescription(L"Shell", L"HKEY_CURRENT_USER", winlogon));
  EXPECT_EQ(findings.Problems[0]->Reason, Gone);
  // With only the default shell left, the same scan must find nothing; the Shell value is still
  // deleted by Planted at the end.
  RegistryWriteString(TRootKey::CurrentUser, winlogon, L"Shell", L"explorer.exe");
  EXPECT_TRUE(RunScanner<TAutorunsScanner>(winlogon).Problems.empty());
}

TEST_F(StartupScannerTest, SharedDllsAndHelpFoldersInTheViewTheyWereFoundIn) {
  const std::wstring sharedDlls = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
  const std::wstring help = L"SOFTWARE\\Microsoft\\Windows\\Help";
  // The view the process does not see by default: the 32-bit one of the 64-bit build, and the other way round.
  const TRegistryView other = OtherRegistryView().value();
  Planted.Plant(TRootKey::LocalMachine, sharedDlls, Gone, L"", other);
  Planted.Plant(TRootKey::LocalMachine, sharedDlls, Present + L"?" + Marker, L"", other);
  Planted.Plant(TRootKey::LocalMachine, help, Gone, L"");
  // In the default view the scanner cannot see what was planted in the other view, so nothing is
  // expected.
  EXPECT_TRUE(RunScanner<TSharedDllsScanner>(Marker).Problems.empty());  // the other view's copy is not in this one
  EXPECT_EQ(RunScanner<THelpFilePathesScanner>(Marker).Reasons(),
            (TReasons{{ValueDescription(Gone, L"HKEY_LOCAL_MACHINE", help), Gone}}));
  // Switching the flag makes RunScanner hand the other view to the scanner. Only Gone is expected,
  // and the finding records that view. The name with "?" is not expected as a finding.
  SetRegistryViewFlag(other);
  const TFindings shared = RunScanner<TSharedDllsScanner>(Marker);
  SetRegistryViewFlag(0);
  ASSERT_EQ(shared.Descriptions(),
            std::vector<std::wstring>{ValueDescription(Gone, L"HKEY_LOCAL_MACHINE", sharedDlls)});
  EXPECT_EQ(shared.Problems[0]->View, other);
  EXPECT_EQ(shared.Problems[0]->Reason, Gone);
  RegistryDeleteValue(TRootKey::LocalMachine, sharedDlls, Gone, other);
  RegistryDeleteValue(TRootKey::LocalMachine, sharedDlls, Present + L"?" + Marker, other);
}

TEST_F(StartupScannerTest, HistoryNamesAreDecodedAndTestedWhole) {
  // The marker in the braces makes the key unique to this test; value names are stored
  // Rot13-encoded with four bytes of binary data.
  TTestKey history(HKEY_CURRENT_USER,
                   L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist\\{" + Marker + L"}", 0);
  const std::wstring count = history.Sub(L"Count");
  const std::wstring goneOnA = L"A:\\" + Marker + L"\\setup.exe";
  // The name is tested as one string, so an existing file followed by a blank and the marker
  // counts as missing.
  const std::wstring withArgument = Present + L" " + Marker;  // whole name tested: missing
  for (const auto& name :
       {Gone, goneOnA, Present, withArgument, L"{" + Marker + L"}\\tool.exe", L"UEME_RUNPATH:" + Gone})
    history.SetValue(L"Count", Rot13(name), REG_BINARY, "\0\0\0\0", 4);
  // Each with the decoded name it tested.
  const TReasons expected = {
      {ValueDescription(Rot13(Gone), L"HKEY_CURRENT_USER", count), Gone},
      {ValueDescription(Rot13(goneOnA), L"HKEY_CURRENT_USER", count), goneOnA},
      {ValueDescription(Rot13(withArgument), L"HKEY_CURRENT_USER", count), withArgument},
  };
  // The encoded names do not contain the marker; filter by the key instead.
  EXPECT_EQ(RunScanner<THistoryScanner>(L"{" + Marker + L"}\\Count").Reasons(), expected);
}

TEST_F(StartupScannerTest, StartMenuRecordsAreStaleOnlyWithoutTheirFolderInEitherProgramsFolder) {
  // Both folders end with a backslash, so a record's name is appended directly.
  const std::wstring userPrograms = ShellFolderWithBackslash(CSIDL_PROGRAMS);
  const std::wstring commonPrograms = ShellFolderWithBackslash(CSIDL_COMMON_PROGRAMS);
  ASSERT_TRUE(SafeDirectoryExists(userPrograms));
  ASSERT_TRUE(SafeDirectoryExists(commonPrograms));
  const std::wstring mine = Marker + L" Mine", shared = Marker + L" Shared", gone = Marker + L" Gone";
  ::CreateDirectoryW((userPrograms + mine).c_str(), nullptr);
  ::CreateDirectoryW((commonPrograms + shared).c_str(), nullptr);
  TTestKey order(HKEY_CURRENT_USER,
                 L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs", 0);
  // "Mine" exists only in the user's Programs folder, "Shared" only in the common one, and "Gone"
  // in neither; only "Gone" is expected, with the user's folder in its reason.
  for (const auto& name : {mine, shared, gone}) order.SetString(name, L"Order", L"x");
  const TFindings findings = RunScanner<TStartMenuScanner>(Marker);
  ::RemoveDirectoryW((userPrograms + mine).c_str());
  ::RemoveDirectoryW((commonPrograms + shared).c_str());
  // The folder looked for in the user's own Programs folder.
  EXPECT_EQ(findings.Reasons(),
            (TReasons{{KeyDescription(L"HKEY_CURRENT_USER", order.Sub(gone)), userPrograms + gone}}));
}

// An entry is dead only when its folder and its uninstaller are gone: a
// stale folder alone would take a removable program out of Programs and
// Features.
TEST_F(StartupScannerTest, UninstallEntriesWhoseFolderAndUninstallerAreGone) {
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  const std::wstring removed = Folder.Path() + L"Removed App\\";
  const std::wstring uninstaller = Folder.WriteFile(L"uninst.exe", "x");
  // A product code expected to be unknown to Windows Installer; the reason names it.
  const std::wstring unknownProduct = L"{6A1E0C3B-0D5E-4F7A-9C21-" + std::wstring(L"0123456789AB") + L"}";
  struct TCase {
    std::wstring Name;
    std::wstring Location;
    std::wstring Uninstall;
    std::wstring Quiet;
    std::wstring Reason;  // empty: not a finding
  };
  // Trace: a has folder and uninstaller gone and is reported with the uninstaller. b has a working
  // uninstaller, and c a working quiet one, so neither is reported. d has both commands gone and
  // reports the UninstallString file. f has no uninstaller, g has an existing folder, and h has an
  // empty location, so none of them is reported.
  const TCase cases[] = {
      {L"a-all-gone", removed, L"\"" + removed + L"uninst.exe\" /S", L"", removed + L"uninst.exe"},
      {L"b-stale-folder", removed, L"\"" + uninstaller + L"\" /S", L"", L""},
      {L"c-quiet-works", removed, removed + L"uninst.exe", L"\"" + uninstaller + L"\" /quiet", L""},
      {L"d-both-gone", removed, removed + L"uninst.exe", removed + L"quiet.exe /S", removed + L"uninst.exe"},
      {L"e-unknown-product", removed, L"MsiExec.exe /X" + unknownProduct, L"", L"Windows Installer product " + unknownProduct},
      {L"f-no-uninstaller", removed, L"", L"", L""},
      {L"g-present", Folder.Path(), removed + L"uninst.exe", L"", L""},
      {L"h-empty", L"", removed + L"uninst.exe", L"", L""},
  };
  std::vector<std::unique_ptr<TTestKey>> entries;
  TReasons expected;
  for (const auto& c : cases) {
    // The vector owns the keys until the test ends; each key name starts with the marker so its
    // findings pass the filter.
    const auto& entry = entries.emplace_back(std::make_unique<TTestKey>(HKEY_LOCAL_MACHINE, uninstall + Marker + c.Name, 0));
    entry->SetString(L"", L"DisplayName", c.Name);
    // h-empty is the only case that writes an empty InstallLocation instead of leaving the value
    // out.
    if (!c.Location.empty() || c.Name == L"h-empty") entry->SetString(L"", L"InstallLocation", c.Location);
    if (!c.Uninstall.empty()) entry->SetString(L"", L"UninstallString", c.Uninstall);
    if (!c.Quiet.empty()) entry->SetString(L"", L"QuietUninstallString", c.Quiet);
    if (!c.Reason.empty()) expected.emplace(KeyDescription(L"HKEY_LOCAL_MACHINE", entry->Path()), c.Reason);
  }
  const TFindings findings = RunScanner<TAddRemoveScanner>(Marker);
  EXPECT_EQ(findings.Reasons(), expected);
  // Every entry key contains the marker, so each yields one kept progress text.
  EXPECT_EQ(findings.Progress.size(), std::size(cases));  // one progress text per entry
}

TEST_F(StartupScannerTest, FontsWithAFullPathToAMissingFile) {
  const std::wstring fonts = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  // A bare file name is expected to give no finding. Only a full path to a missing file counts,
  // and Here points at an existing file.
  Planted.Plant(TRootKey::LocalMachine, fonts, Marker + L" Bare (TrueType)", Marker + L"-absent.ttf");
  Planted.Plant(TRootKey::LocalMachine, fonts, Marker + L" Gone (TrueType)", Folder.Path() + L"gone.ttf");
  Planted.Plant(TRootKey::LocalMachine, fonts, Marker + L" Here (TrueType)", Present);
  // The path of the registration itself, not the Fonts folder joined with it.
  EXPECT_EQ(RunScanner<TFontsScanner>(Marker).Reasons(),
            (TReasons{{ValueDescription(Marker + L" Gone (TrueType)", L"HKEY_LOCAL_MACHINE", fonts),
                       Folder.Path() + L"gone.ttf"}}));
}

}  // namespace

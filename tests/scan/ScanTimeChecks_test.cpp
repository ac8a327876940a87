// The fixed checks on planted registry values and files: each deviation is
// found once, in the checks' order, and sound values are left alone.
#include "common/KnownFolders.h"
#include "scan/ScanTimeChecks.h"

#include "registry/FileSystemViews.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A system of its own: the two roots as keys of the test, the folders as
// temporary ones holding the four critical programs, and no drives.
class ScanTimeChecksRun : public ::testing::Test {
protected:
  void SetUp() override {
    // Both roots point into the test's own current-user key, so the checks read planted values and
    // not the real hives.
    Settings.ClassesRoot = {TRootKey::CurrentUser, Key.Path() + L"\\HKCR\\"};
    Settings.LocalMachine = {TRootKey::CurrentUser, Key.Path() + L"\\HKLM\\"};
    Settings.SystemFolder = System.Path().substr(0, System.Path().size() - 1);
    Settings.WindowsFolder = Windows.Path().substr(0, Windows.Path().size() - 1);
    // The four critical programs must exist, or every run would report them;
    // AMissingCriticalProgram deletes one of them.
    for (const wchar_t* program : {L"regsvr32.exe", L"rundll32.exe", L"msconfig.exe", L"spoolsv.exe"})
      System.WriteFile(program, "MZ");
    ::CreateDirectoryW((System.Path() + L"drivers").c_str(), nullptr);
  }

  // Type and caption of every problem, in the order handed over.
  std::vector<std::pair<std::wstring, std::wstring>> Run() const {
    std::vector<std::pair<std::wstring, std::wstring>> found;
    // Collects each problem's type name and caption in the order the checks hand them over.
    RunScanTimeChecks(Settings, [&](std::unique_ptr<TScanProduct> problem) {
      found.emplace_back(problem->GetTypeName(), problem->GetCaption());
    });
    return found;
  }

  // An empty value name writes the key's default value.
  void SetClass(const std::wstring& key, const std::wstring& data, const std::wstring& value = L"") const {
    Key.SetString(L"HKCR\\" + key, value, data);
  }
  void SetLogon(const std::wstring& value, const std::wstring& data) const {
    Key.SetString(L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", value, data);
  }
  // The line of a bent class value, saying what it should hold.
  std::wstring ClassCaption(const std::wstring& key, const std::wstring& data, const std::wstring& expected) const {
    // The default value has an empty name, hence two blanks after "of". For key .exe and data
    // txtfile the caption reads: Invalid data of  = "txtfile" at key HKEY_CURRENT_USER\<test
    // key>\HKCR\.exe: it should be "exefile".
    return L"Invalid data of  = \"" + data + L"\" at key HKEY_CURRENT_USER\\" + Key.Path() + L"\\HKCR\\" + key +
           L": it should be \"" + expected + L"\"";
  }

  TTestKey Key;
  TTempFolder System;
  TTempFolder Windows;
  TCheckSettings Settings;
};

TEST_F(ScanTimeChecksRun, ASoundSystemHasNothingToReport) {
  EXPECT_TRUE(Run().empty());  // nothing planted: missing values are no deviations
  SetClass(L"exefile\\shell\\Open\\Command", L"\"%1\" %*");
  SetClass(L"scrfile\\shell\\Open\\Command", L"  \"%1\" /S\r\n");  // blanks and breaks at the ends do not count
  SetClass(L"webpnpFile\\shell\\Open\\Command", L"%SystemRoot%\\system32\\wpnpinst.exe %1");
  // Used to write a CScript path already expanded, which passes just as the %SystemRoot% forms do.
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  SetClass(L"piffile\\shell\\Open\\Command", L"\"%1\" %*");
  SetClass(L"JSFile\\shell\\Open\\Command", L"\"%SystemRoot%\\System32\\WScript.exe\" \"%1\" %*");  // quoted form
  SetClass(L"vbsfile\\shell\\Open\\Command", L"%SystemRoot%\\System32\\WScript.exe \"%1\" %*");     // unquoted form
  SetClass(L"vbsfile\\shell\\Open2\\Command", std::wstring(windows) + L"\\System32\\CScript.exe \"%1\" %*");
  // Upper case passes, although the expected text is exefile.
  SetClass(L".exe", L"EXEFILE");
  SetClass(L".exe", L"application/x-msdownload", L"Content Type");
  SetLogon(L"UIHost", L"LogonUI.EXE");  // letter case does not count
  SetLogon(L"Shell", L"explorer.exe");
  // The system folder given in Settings, followed by the trailing comma.
  SetLogon(L"UserInit", Settings.SystemFolder + L"\\userinit.exe,");
  EXPECT_TRUE(Run().empty());
}

// The planting order differs from the reported order: the Winlogon check comes between the command
// checks and the .exe check.
TEST_F(ScanTimeChecksRun, EachBentValueIsReportedOnceInTheChecksOrder) {
  SetClass(L"exefile\\shell\\Open\\Command", L"notepad.exe %1");
  SetClass(L"JSFile\\shell\\Open\\Command", L"C:\\bad\\host.exe \"%1\"");
  SetClass(L".exe", L"txtfile");
  SetLogon(L"UIHost", Settings.SystemFolder + L"\\logonui.exe");  // a full path is other text
  const auto found = Run();
  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"Registry string data", ClassCaption(L"exefile\\shell\\Open\\Command", L"notepad.exe %1", L"\"%1\" %*")},
      {L"Registry string data", ClassCaption(L"JSFile\\shell\\Open\\Command", L"C:\\bad\\host.exe \"%1\"",
                                             L"%SystemRoot%\\System32\\WScript.exe \"%1\" %*")},
      {L"Registry string data", L"Invalid data of UIHost = \"" + Settings.SystemFolder +
                                    L"\\logonui.exe\" at key HKEY_CURRENT_USER\\" + Key.Path() +
                                    L"\\HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon: it should be "
                                    L"\"logonui.exe\""},
      {L"Registry string data", ClassCaption(L".exe", L"txtfile", L"exefile")},
  };
  EXPECT_EQ(found, expected);
}

TEST_F(ScanTimeChecksRun, AValueOfAnotherKindIsADeviationAndTheChecksGoOn) {
  // A REG_DWORD where text is expected is shown as its number, 5, in the caption.
  const DWORD number = 5;
  Key.SetValue(L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", L"Shell", REG_DWORD, &number,
               sizeof number);
  // A planted autorun.inf shows that the file checks still run after the bent value.
  System.WriteFile(L"autorun.inf", "[autorun]");
  const auto found = Run();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NE(found[0].second.find(L"Invalid data of Shell = \"5\""), std::wstring::npos) << found[0].second;
  // The later checks still ran.
  EXPECT_EQ(found[1].second, System.Path() + L"autorun.inf: malware is known to leave a file of this name");
}

// A service is found when its program or its library is gone, however the
// path is written, once, naming the gone file; one that only misses its
// library in svchost waits for the user to choose it.
TEST_F(ScanTimeChecksRun, ServicesWhoseProgramOrLibraryIsGone) {
  const std::wstring services = L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\";
  const std::wstring present = System.WriteFile(L"present.exe", "MZ");
  const std::wstring library = System.WriteFile(L"present.dll", "MZ");
  const std::wstring gone = System.Path() + L"gone.exe";
  // Every character is upper-cased. The caption names the file as the data wrote it, so a
  // case-insensitive lookup still reports it.
  std::wstring upperGone = gone;
  for (auto& c : upperGone) c = static_cast<wchar_t>(::towupper(c));
  const std::wstring svchost = L"%SystemRoot%\\system32\\svchost.exe -k netsvcs";
  // A unique name, so the real drivers folder cannot hold the file.
  const std::wstring goneDriver = L"pm-gone-" + UniqueTestName() + L".sys";
  ::SetEnvironmentVariableW(L"PATHMENDER_TEST_DIR", System.Path().substr(0, System.Path().size() - 1).c_str());
  // Names sort the same in any enumeration order.
  Key.SetString(services + L"a-gone", L"ImagePath", gone + L" -k x", REG_EXPAND_SZ);
  // A service with no ImagePath is not reported.
  Key.CreateSubkey(services + L"b-no-image");
  // The variable is expanded, so the caption names the plain path of gone.exe.
  Key.SetString(services + L"c-variable", L"ImagePath", L"%PATHMENDER_TEST_DIR%\\gone.exe", REG_EXPAND_SZ);
  // Both the program and the library are gone, and the service is reported once, naming the
  // program.
  Key.SetString(services + L"d-both-gone", L"ImagePath", L"\"" + gone + L"\" -run");
  Key.SetString(services + L"d-both-gone\\Parameters", L"ServiceDll", System.Path() + L"gone.dll");
  Key.SetString(services + L"e-present", L"ImagePath", L"\"" + present + L"\"");
  Key.SetString(services + L"f-upper-case", L"ImagePath", upperGone);
  // svchost itself exists, so only the expanded library path is gone. Such a finding is handed
  // over unchecked.
  Key.SetString(services + L"g-svchost-library", L"ImagePath", svchost, REG_EXPAND_SZ);
  Key.SetString(services + L"g-svchost-library\\Parameters", L"ServiceDll", L"%PATHMENDER_TEST_DIR%\\gone.dll",
                REG_EXPAND_SZ);
  Key.SetString(services + L"h-svchost-present", L"ImagePath", svchost, REG_EXPAND_SZ);
  Key.SetString(services + L"h-svchost-present\\Parameters", L"ServiceDll", library);
  // A path starting at system32 is taken relative to the Windows folder.
  Key.SetString(services + L"i-driver", L"ImagePath", L"system32\\DRIVERS\\" + goneDriver);
  // The \SystemRoot prefix is replaced by the Windows folder; the rest keeps its letter case.
  Key.SetString(services + L"j-system-root", L"ImagePath", L"\\SystemRoot\\System32\\drivers\\" + goneDriver);
  // A network path yields no finding.
  Key.SetString(services + L"k-network", L"ImagePath", L"\\\\server\\share\\svc.exe");
  const std::wstring root = L"HKEY_CURRENT_USER\\" + Key.Path() + L"\\" + services;
  const std::wstring drivers = WindowsFolder() + L"\\system32\\DRIVERS\\" + goneDriver;
  struct TFound {
    std::wstring Caption;
    bool Checked;
    bool operator==(const TFound&) const = default;
  };
  std::vector<TFound> found;
  RunScanTimeChecks(Settings, [&](std::unique_ptr<TScanProduct> problem) {
    found.push_back({problem->GetCaption(), problem->CheckedAtFirst()});
  });
  ::SetEnvironmentVariableW(L"PATHMENDER_TEST_DIR", nullptr);
  const auto is = [&](const std::wstring& service, const std::wstring& file, bool checked = true) {
    return TFound{root + service + L": " + file + L" is gone", checked};
  };
  const std::vector<TFound> expected = {
      is(L"a-gone", gone),
      is(L"c-variable", gone),
      is(L"d-both-gone", gone),
      is(L"f-upper-case", upperGone),
      is(L"g-svchost-library", System.Path() + L"gone.dll", false),
      is(L"i-driver", drivers),
      is(L"j-system-root", WindowsFolder() + L"\\System32\\drivers\\" + goneDriver),
  };
  EXPECT_EQ(found.size(), expected.size());
  // Pairs are compared up to the shorter list, so a count mismatch still shows which captions
  // differ.
  for (size_t i = 0; i < std::min(found.size(), expected.size()); ++i) {
    EXPECT_EQ(found[i].Caption, expected[i].Caption);
    EXPECT_EQ(found[i].Checked, expected[i].Checked) << Shown(found[i].Caption);
  }
}

// The expected order, drivers, Windows, system and then Windows again, follows the checks' list,
// not the folders.
TEST_F(ScanTimeChecksRun, KnownMalwareFilesInTheirFoldersAndOnDriveRoots) {
  System.WriteFile(L"drivers\\intel.exe", "x");
  Windows.WriteFile(L"csrss.exe", "x");
  System.WriteFile(L"autorun.inf", "x");
  Windows.WriteFile(L"temp1.exe", "x");
  Windows.WriteFile(L"csrss.dll", "x");  // not on the list
  std::vector<std::wstring> expected;
  for (const std::wstring& path : {System.Path() + L"drivers\\intel.exe", Windows.Path() + L"csrss.exe",
                                   System.Path() + L"autorun.inf", Windows.Path() + L"temp1.exe"})
    expected.push_back(path + L": malware is known to leave a file of this name");
  std::vector<std::wstring> captions;
  for (const auto& [type, caption] : Run()) captions.push_back(caption);
  EXPECT_EQ(captions, expected);
}

TEST_F(ScanTimeChecksRun, AMissingCriticalProgram) {
  ::DeleteFileW((System.Path() + L"msconfig.exe").c_str());
  const auto found = Run();
  ASSERT_EQ(found.size(), 1u);
  // The caption names the program, then its full path in the system folder.
  EXPECT_EQ(found[0].second,
            L"Critical system file msconfig.exe not found: " + System.Path() + L"msconfig.exe is missing");
}

// The session maps a folder of its own as the fixed drive P: (see
// tests/harness/wine-session).
TEST(ScanTimeChecksDrives, ASecondDriveIsCheckedAndAIsNever) {
  // Each drive must appear exactly once; a drive listed twice fails has().
  const std::vector<std::wstring> drives = CheckedDrives();
  const auto has = [&](const std::wstring& drive) { return std::count(drives.begin(), drives.end(), drive) == 1; };
  EXPECT_TRUE(has(std::wstring(L"C:")));
  ASSERT_TRUE(has(std::wstring(L"P:"))) << "the session maps no drive P:";
  EXPECT_FALSE(has(std::wstring(L"A:")));

  const std::wstring planted = L"P:\\autorun.inf";
  // CreateFileW with CREATE_ALWAYS leaves an empty file. If the create fails, the invalid handle
  // makes CloseHandle fail and the assertion stop.
  ASSERT_TRUE(::CloseHandle(::CreateFileW(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)));
  // Real folders and drives, but both roots point to one empty test key, so no registry value is
  // reported.
  TCheckSettings settings = TCheckSettings::FromSystem();
  TTestKey key;
  settings.ClassesRoot = {TRootKey::CurrentUser, key.Path() + L"\\"};
  settings.LocalMachine = settings.ClassesRoot;
  std::vector<std::wstring> files;
  RunScanTimeChecks(settings, [&](std::unique_ptr<TScanProduct> problem) {
    const std::wstring caption = problem->GetCaption();
    // Keeps only captions whose first three characters are P:\; the size test makes that compare
    // safe for shorter captions.
    if (caption.size() > 2 && caption.compare(0, 3, planted, 0, 3) == 0) files.push_back(caption);
  });
  ::DeleteFileW(planted.c_str());
  EXPECT_EQ(files, std::vector<std::wstring>{planted + L": malware is known to leave a file of this name"});
}

}  // namespace

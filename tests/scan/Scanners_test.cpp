#include "scan/Scanners.h"

#include "common/Environment.h"
#include "common/PathExistence.h"
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"
#include "scan/Rot13.h"
#include "ScannerProbe.h"
#include "support/RegistryExport.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A scanner whose area is whatever the test walks; it keeps what it reports.
class TProbeScanner : public TScanner {
public:
  TProbeScanner() {
    OnProblemFound = [this](std::unique_ptr<TCleanerScanProduct> problem) { Found.push_back(std::move(problem)); };
    OnProgress = [this](const std::wstring& text) { Progress.push_back(text); };
    IsStopRequested = [] { return false; };
  }
  void Scan() override {}

  std::vector<std::wstring> Descriptions() const {
    std::vector<std::wstring> result;
    for (const auto& problem : Found) result.push_back(problem->GetDescription());
    return result;
  }

  std::vector<std::unique_ptr<TCleanerScanProduct>> Found;
  std::vector<std::wstring> Progress;
};

class PathTest : public ::testing::Test {
protected:
  void SetUp() override {
    Folder.WriteFile(L"app.exe", "x");
    Folder.WriteFile(L"x.dll", "x");
    ::CreateDirectoryW((Folder.Path() + L"My App").c_str(), nullptr);
    Folder.WriteFile(L"My App\\run.exe", "x");
    ::CreateDirectoryW((Folder.Path() + L"sub folder").c_str(), nullptr);
    ::CreateDirectoryW((Folder.Path() + L"x").c_str(), nullptr);
    Folder.WriteFile(L"x\\y.dll", "x");
    ::CreateDirectoryW((Folder.Path() + L"\u65e5\u672c").c_str(), nullptr);
    Folder.WriteFile(L"\u65e5\u672c\\\u0444.exe", "x");
    ::SetEnvironmentVariableW(L"PATHMENDER_TEST_DIR", Folder.Path().substr(0, Folder.Path().size() - 1).c_str());
  }
  void TearDown() override { ::SetEnvironmentVariableW(L"PATHMENDER_TEST_DIR", nullptr); }

  TTempFolder Folder;
  TProbeScanner Scanner;
};

TEST_F(PathTest, MissingFileTable) {
  const std::wstring dir = Folder.Path();  // ends with a backslash
  std::wstring upperDir = dir;
  for (auto& c : upperDir) c = static_cast<wchar_t>(::towupper(c));
  struct TCase {
    std::wstring Text;
    bool Missing;
    std::wstring Tested = {};  // what a missing one is reported for
  };
  const TCase cases[] = {
      // Not paths at all.
      {L"", false},
      {L"notepad.exe", false},
      {L"\"" + dir + L"gone.exe\" /a", false},
      {L"http://example.com/gone.exe", false},
      {L"res://" + dir + L"gone.dll/1", false},
      {L"\\\\server\\share\\gone.exe", false},
      // Plain paths.
      {dir + L"app.exe", false},
      {dir + L"gone.exe", true, dir + L"gone.exe"},
      {L"  " + dir + L"app.exe \t", false},
      {upperDir + L"MY APP", false},  // a folder, in other letter case
      {dir + L"No Folder", true, dir + L"No Folder"},
      // Icon indexes and switches.
      {dir + L"x.dll,-22", false},
      {dir + L"gone.dll,-5", true, dir + L"gone.dll"},
      {dir + L"app.exe /S", false},
      {dir + L"x,0\\y.dll,0", false},  // every ",0" goes: tests ...\x\y.dll
      // Unquoted command lines: a program before a blank is enough.
      {dir + L"app.exe -q", false},
      {dir + L"app.exe %1", false},
      {dir + L"app -q", false},  // ".exe" is tried too
      {dir + L"My App\\run.exe %1 --flag", false},
      {dir + L"My App\\run %1", false},
      {dir + L"gone.exe -q", true, dir + L"gone.exe"},
      {dir + L"sub folder -q", true, dir + L"sub folder"},  // a folder is no program
      {dir + L"app /background", false},                   // cut at the slash, ".exe" is tried
      {L"Q:\\gone.exe", false},                            // not a drive of this machine (see the reader's tests)
      // Drives A: and B: in capitals are missing without a look at the disk.
      {L"A:\\setup.exe", true, L"A:\\setup.exe"},
      {L"B:\\", true, L"B:\\"},
      // Environment references.
      {L"%PATHMENDER_TEST_DIR%\\app.exe", false},
      {L"%PATHMENDER_TEST_DIR%\\gone.exe", true, dir + L"gone.exe"},
      // The path may stand on any line.
      {L"first line\r\n" + dir + L"gone.exe", true, dir + L"gone.exe"},
      {L"not a path\n" + dir + L"app.exe", false},
      // Characters outside the ANSI code page belong to the path.
      {dir + L"\u65e5\u672c\\\u0444.exe", false},
      {dir + L"\u65e5\u672c\\gone.exe", true, dir + L"\u65e5\u672c\\gone.exe"},
      {dir + L"\u65e5\u672c\\\u0444.exe,2", false},
      // A blank before the icon index.
      {dir + L"x.dll, 3", false},
      {dir + L"gone.dll, 3", true, dir + L"gone.dll"},
      // The shell's program name cache: the path before the suffix is tested.
      {dir + L"app.exe.FriendlyAppName", false},
      {dir + L"APP.EXE.applicationcompany", false},
      {dir + L"gone.exe.FriendlyAppName", true, dir + L"gone.exe.FriendlyAppName"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scanner.IsMissingFile(c.Text), c.Missing) << Shown(c.Text);
    EXPECT_EQ(Scanner.MissingFile(c.Text), c.Missing ? std::optional(c.Tested) : std::nullopt) << Shown(c.Text);
  }
}

// A host starts although the file it is to run is gone, and then fails with
// "The specified module could not be found": that file is what is missing.
// How each host's file is read is the command-line reader's (its tests).
TEST_F(PathTest, AHostsFileIsTestedAsAPath) {
  const std::wstring dir = Folder.Path();
  struct TCase {
    std::wstring Text;
    bool Missing;
    std::wstring Tested = {};  // the hosted file, as the reason names it
  };
  const TCase cases[] = {
      {L"%SystemRoot%\\System32\\rundll32.exe " + dir + L"gone.dll,Start", true, dir + L"gone.dll"},
      {L"\"%SystemRoot%\\System32\\rundll32.exe\" " + dir + L"x.dll,Start", false},
      {L"regsvr32 /s " + dir + L"gone.dll", true, dir + L"gone.dll"},
      {L"wscript.exe //B \"" + dir + L"gone.vbs\"", true, dir + L"gone.vbs"},
      {L"rundll32.exe \\\\server\\share\\gone.dll,Start", false},
      {dir + L"My App\\run.exe " + dir + L"gone.dll", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scanner.MissingFile(c.Text), c.Missing ? std::optional(c.Tested) : std::nullopt) << Shown(c.Text);
  }
}

TEST(ExistenceTest, GuardsAndKinds) {
  TTempFolder folder;
  const std::wstring file = folder.WriteFile(L"f.txt", "x");
  EXPECT_TRUE(SafeFileExists(file));
  EXPECT_FALSE(SafeDirectoryExists(file));
  EXPECT_TRUE(SafeDirectoryExists(folder.Path()));
  EXPECT_FALSE(SafeFileExists(folder.Path()));
  EXPECT_FALSE(SafeFileExists(L"C:"));
  EXPECT_FALSE(SafeDirectoryExists(L"C:"));
  EXPECT_TRUE(SafeDirectoryExists(L"C:\\"));
  EXPECT_FALSE(SafeDirectoryExists(L"A:\\"));
  EXPECT_FALSE(SafeFileExists(folder.Path() + L"missing.txt"));
}

TEST(ExistenceTest, LockedFileExists) {
  TTempFolder folder;
  const std::wstring file = folder.WriteFile(L"locked.dat", "x");
  HANDLE lock = ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SafeFileExists(file));
  ::CloseHandle(lock);
}

TEST(ExpandEnvironmentTest, ExpandsAndTrims) {
  ::SetEnvironmentVariableW(L"PATHMENDER_X", L"C:\\x");
  EXPECT_EQ(ExpandEnvironment(L" %PATHMENDER_X%\\y.dll\r\n"), L"C:\\x\\y.dll");
  EXPECT_EQ(ExpandEnvironment(L"%PATHMENDER_UNSET%\\y"), L"%PATHMENDER_UNSET%\\y");
  EXPECT_EQ(ExpandEnvironment(L""), L"");
  // The system cuts what is longer than it expands, without failing: a cut
  // text must not pass for a path.
  EXPECT_EQ(ExpandEnvironment(std::wstring(32765, L'a')), std::wstring(32765, L'a'));
  EXPECT_EQ(ExpandEnvironment(std::wstring(32766, L'a')), L"");
  EXPECT_EQ(ExpandEnvironment(std::wstring(1 << 20, L'a')), L"");
  ::SetEnvironmentVariableW(L"PATHMENDER_LONG", std::wstring(100, L'b').c_str());
  std::wstring growing;
  for (int i = 0; i < 400; ++i) growing += L"%PATHMENDER_LONG%";
  EXPECT_EQ(ExpandEnvironment(growing), L"");
  ::SetEnvironmentVariableW(L"PATHMENDER_X", nullptr);
}

class WalkTest : public ::testing::Test {
protected:
  const TRootKey HKCU = TRootKey::CurrentUser;
  TTestKey Key;
  TTempFolder Folder;
  TProbeScanner Scanner;
  std::wstring Full(std::wstring_view relative) const { return L"HKEY_CURRENT_USER\\" + Key.Sub(relative); }
};

TEST_F(WalkTest, ScanValuesReportsMissingFileNamesOnly) {
  const std::wstring present = Folder.WriteFile(L"here.dll", "x");
  const std::wstring gone = Folder.Path() + L"gone.dll";
  Key.SetString(L"Shared", present, L"");
  Key.SetString(L"Shared", gone, L"");
  Key.SetString(L"Shared", L"plain name", Folder.Path() + L"data-is-not-tested.dll");
  Scanner.ScanValues(HKCU, Key.Sub(L"Shared"));
  ASSERT_EQ(Scanner.Found.size(), 1u);
  auto* value = dynamic_cast<TCleanerRegValueProduct*>(Scanner.Found[0].get());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->ValueName, gone);
  EXPECT_EQ(value->Key, Key.Sub(L"Shared"));
  EXPECT_EQ(value->View, 0u);
  EXPECT_EQ(value->Reason, gone);
  Scanner.ScanValues(HKCU, Key.Sub(L"Missing"));
  EXPECT_EQ(Scanner.Found.size(), 1u);
}

TEST_F(WalkTest, EmptySubtreeBeforeAnyValuedSiblingIsNotReported) {
  // Subkeys enumerate in name order here.
  Key.CreateSubkey(L"Parent\\A_empty\\Deeper");
  Key.SetString(L"Parent\\B_values", L"v", L"x");
  bool flag = false;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Parent"), flag);
  EXPECT_TRUE(Scanner.Found.empty());
  EXPECT_TRUE(flag);
}

TEST_F(WalkTest, EmptySubtreeAfterAValuedSiblingIsReportedAtItsTopOnly) {
  Key.SetString(L"Parent\\A_values", L"v", L"x");
  Key.CreateSubkey(L"Parent\\B_empty\\Deeper\\Deepest");
  bool flag = false;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Parent"), flag);
  EXPECT_EQ(Scanner.Descriptions(), std::vector<std::wstring>{Full(L"Parent\\B_empty")});
  EXPECT_NE(dynamic_cast<TCleanerRegKeyProduct*>(Scanner.Found[0].get()), nullptr);
  EXPECT_EQ(Scanner.Found[0]->Reason, L"empty key");
}

TEST_F(WalkTest, AKeyIsWalkedAndReportedOnceWhicheverNameReachesIt) {
  Key.SetString(L"Vendor", Folder.Path() + L"gone.exe", L"");
  Key.CreateSubkey(L"Vendor\\Empty");
  bool flag = true;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Vendor"), flag);
  // The same key as HKEY_USERS\<SID> names it: the same walk takes what it found before.
  const std::wstring kernel = KernelName(HKEY_CURRENT_USER, Key.Sub(L"Vendor"));
  const std::wstring sid = kernel.substr(15, kernel.find(L'\\', 15) - 15);  // \REGISTRY\USER\<SID>\...
  Scanner.ScanKeyTree(TRootKey::Users, sid + L"\\" + Key.Sub(L"Vendor"), flag);
  EXPECT_EQ(Scanner.Descriptions(),
            (std::vector<std::wstring>{L"Value\"" + Folder.Path() + L"gone.exe\" at " + Full(L"Vendor"),
                                       Full(L"Vendor\\Empty")}));
}

TEST_F(WalkTest, AnEmptyKeyJudgedInsideALargerEmptyTreeIsReportedWhereItsParentHoldsMore) {
  Key.SetString(L"Parent", L"v", L"x");
  Key.CreateSubkey(L"Parent\\Empty");
  Key.CreateSubkey(L"Outer");
  const TRegistryLink link(HKEY_CURRENT_USER, Key.Sub(L"Outer\\Link"),
                           KernelName(HKEY_CURRENT_USER, Key.Sub(L"Parent\\Empty")));
  bool flag = true;
  // Outer holds only the link to the empty key: the whole of it is one empty tree.
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Outer"), flag);
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Parent"), flag);
  EXPECT_EQ(Scanner.Descriptions(), (std::vector<std::wstring>{Full(L"Outer"), Full(L"Parent\\Empty")}));
  // The second was reported from what the first walk found below the link.
  EXPECT_EQ(ReasonsOf(Scanner.Found),
            (TReasons{{Full(L"Outer"), L"empty key"}, {Full(L"Parent\\Empty"), L"empty key"}}));
}

TEST_F(WalkTest, EmptyStartKeyWithATrueFlagIsReportedOnce) {
  Key.CreateSubkey(L"Start\\One\\Two");
  Key.CreateSubkey(L"Start\\Other");
  bool flag = true;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Start"), flag);
  EXPECT_EQ(Scanner.Descriptions(), std::vector<std::wstring>{Full(L"Start")});
  // Every key visited is reported as progress: root name, backslash, path.
  EXPECT_EQ(Scanner.Progress.size(), 4u);
  EXPECT_EQ(Scanner.Progress.front(), Full(L"Start"));
}

TEST_F(WalkTest, MissingStartKeyIsNoFinding) {
  bool flag = true;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"NoSuchKey"), flag);
  EXPECT_TRUE(Scanner.Found.empty());
}

TEST_F(WalkTest, AnUnreadableKeyIsNeverReportedAsEmpty) {
  Key.SetString(L"Parent\\A_values", L"v", L"x");
  Key.CreateSubkey(L"Parent\\B_locked\\Inside");
  Key.DenyEveryone(L"Parent\\B_locked", KEY_READ);
  bool flag = false;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Parent"), flag);
  Key.AllowEveryone(L"Parent\\B_locked");
  EXPECT_TRUE(Scanner.Found.empty()) << Shown(Scanner.Descriptions().front());

  // Nor is a parent whose only child cannot be read.
  TProbeScanner second;
  Key.CreateSubkey(L"Lonely\\Locked");
  Key.DenyEveryone(L"Lonely\\Locked", KEY_READ);
  bool startFlag = true;
  second.ScanKeyTree(HKCU, Key.Sub(L"Lonely"), startFlag);
  Key.AllowEveryone(L"Lonely\\Locked");
  EXPECT_TRUE(second.Found.empty());
}

TEST_F(WalkTest, TreeWalksReportMissingValueNamesAtEveryLevel) {
  const std::wstring gone = Folder.Path() + L"gone.exe";
  Key.SetString(L"Tree", gone, L"");
  Key.SetString(L"Tree\\Sub\\Deep", gone, L"");
  bool flag = false;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Tree"), flag);
  EXPECT_EQ(Scanner.Found.size(), 2u);

  TProbeScanner valuesOnly;
  Key.CreateSubkey(L"Tree\\EmptyLeaf");
  valuesOnly.ScanValuesTree(HKCU, Key.Sub(L"Tree"));
  EXPECT_EQ(valuesOnly.Found.size(), 2u);  // no empty-key findings in this walk
  EXPECT_EQ(valuesOnly.Progress.size(), 4u);
}

TEST_F(WalkTest, StopRequestEndsTheWalk) {
  for (int i = 0; i < 5; ++i) Key.CreateSubkey(L"Wide\\K" + std::to_wstring(i));
  int asked = 0;
  Scanner.IsStopRequested = [&asked] { return ++asked > 2; };
  bool flag = true;
  Scanner.ScanKeyTree(HKCU, Key.Sub(L"Wide"), flag);
  EXPECT_LT(Scanner.Progress.size(), 3u);
  EXPECT_TRUE(Scanner.Found.empty());  // a cut-short walk reports no empty keys it did not see
}

TEST_F(WalkTest, HasValues) {
  Key.SetString(L"With", L"", L"default");
  Key.CreateSubkey(L"Without\\Child");
  EXPECT_TRUE(Scanner.HasValues(HKCU, Key.Sub(L"With")));
  EXPECT_FALSE(Scanner.HasValues(HKCU, Key.Sub(L"Without")));
  EXPECT_FALSE(Scanner.HasValues(HKCU, Key.Sub(L"Missing")));
}

TEST(Rot13Test, LatinLettersOnly) {
  EXPECT_EQ(Rot13(L"HRZR_EHACNGU:P:\\Cebtenz Svyrf\\k.rkr"), L"UEME_RUNPATH:C:\\Program Files\\x.exe");
  EXPECT_EQ(Rot13(Rot13(L"Any Text 123 \u00e9")), L"Any Text 123 \u00e9");
  EXPECT_EQ(Rot13(L"\u00e9z"), L"\u00e9m");
}

}  // namespace

namespace {

std::wstring EnvironmentVariable(const wchar_t* name) {
  wchar_t value[MAX_PATH] = {};
  ::GetEnvironmentVariableW(name, value, MAX_PATH);
  return value;
}

// A file made for one test at a full path, removed with the folders made for it.
class TPlantedFile {
public:
  TPlantedFile(const std::wstring& folder, const std::wstring& name) : FPath(folder + L"\\" + name) {
    for (size_t slash = folder.find(L'\\', 3);; slash = folder.find(L'\\', slash + 1)) {
      const std::wstring part = folder.substr(0, slash);
      if (::CreateDirectoryW(part.c_str(), nullptr)) FMadeFolders.push_back(part);
      if (slash == std::wstring::npos) break;
    }
    ::CloseHandle(::CreateFileW(FPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  }
  ~TPlantedFile() {
    ::DeleteFileW(FPath.c_str());
    for (auto folder = FMadeFolders.rbegin(); folder != FMadeFolders.rend(); ++folder)
      ::RemoveDirectoryW(folder->c_str());
  }
  bool Exists() const { return SafeFileExists(FPath); }

private:
  std::wstring FPath;
  std::vector<std::wstring> FMadeFolders;
};

TEST(BothBitnessesTest, APathIsMissingOnlyWhenMissingForBothKindsOfProgram) {
  TProbeScanner scanner;
  const std::wstring unique = L"pm-" + UniqueTestName();
  wchar_t windows[MAX_PATH] = {};
  ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  // What only the other bitness's programs find in System32 and under
  // %ProgramFiles% and %CommonProgramFiles%: 32-bit ones for the 64-bit
  // build, 64-bit ones for the 32-bit build.
  constexpr bool is64Bit = sizeof(void*) == 8;
  const TPlantedFile system(std::wstring(windows) + (is64Bit ? L"\\SysWOW64\\" : L"\\Sysnative\\") + unique,
                            L"other.dll");
  const TPlantedFile programs(EnvironmentVariable(is64Bit ? L"ProgramFiles(x86)" : L"ProgramW6432") + L"\\" + unique,
                              L"app.exe");
  const TPlantedFile common(
      EnvironmentVariable(is64Bit ? L"CommonProgramFiles(x86)" : L"CommonProgramW6432") + L"\\" + unique, L"lib.dll");
  ASSERT_TRUE(system.Exists() && programs.Exists() && common.Exists());

  const std::wstring systemRoot = EnvironmentVariable(L"SystemRoot");
  struct TCase {
    std::wstring Text;
    bool Missing;
    std::wstring Tested = {};  // this program's own expansion, as reported
  };
  const TCase cases[] = {
      {std::wstring(windows) + L"\\System32\\" + unique + L"\\other.dll", false},
      {L"%SystemRoot%\\system32\\" + unique + L"\\other.dll,-101", false},
      {L"%SystemRoot%\\system32\\" + unique + L"\\gone.dll", true,
       systemRoot + L"\\system32\\" + unique + L"\\gone.dll"},
      {L"%SystemRoot%\\" + unique + L"-gone.exe /s", true, systemRoot + L"\\" + unique + L"-gone.exe"},
      {L"%ProgramFiles%\\" + unique + L"\\app.exe /background", false},
      {L"%programfiles%\\" + unique + L"\\app.exe", false},
      {L"%CommonProgramFiles%\\" + unique + L"\\lib.dll", false},
      {L"%ProgramFiles%\\" + unique + L"\\gone.exe", true,
       EnvironmentVariable(L"ProgramFiles") + L"\\" + unique + L"\\gone.exe"},
      {EnvironmentVariable(L"ProgramFiles") + L"\\" + unique + L"\\app.exe", true,  // a written-out path is one file
       EnvironmentVariable(L"ProgramFiles") + L"\\" + unique + L"\\app.exe"},
      // A host's module, in either system folder.
      {L"rundll32.exe %SystemRoot%\\system32\\" + unique + L"\\other.dll,Start", false},
      {L"regsvr32 /s %SystemRoot%\\system32\\" + unique + L"\\gone.dll", true,
       systemRoot + L"\\system32\\" + unique + L"\\gone.dll"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanner.IsMissingFile(c.Text), c.Missing) << Shown(c.Text);
    EXPECT_EQ(scanner.MissingFile(c.Text), c.Missing ? std::optional(c.Tested) : std::nullopt) << Shown(c.Text);
  }
}

TEST(BothBitnessesTest, SysnativeIsTheSystemFolderOfTheOtherBitness) {
  TProbeScanner scanner;
  wchar_t windows[MAX_PATH] = {};
  ::GetSystemWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring sysnative = std::wstring(windows) + L"\\Sysnative\\";
  // 32-bit programs name the 64-bit System32 so; a 64-bit program has no such folder.
  struct TCase {
    std::wstring Text;
    bool Missing;
    std::wstring Tested = {};  // as written, whichever folder was looked in
  };
  const std::wstring gone = sysnative + L"pm-gone-" + UniqueTestName() + L".exe";
  const TCase cases[] = {
      {sysnative + L"notepad.exe", false},
      {L"%SystemRoot%\\Sysnative\\notepad.exe,2", false},
      {gone, true, gone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(scanner.IsMissingFile(c.Text), c.Missing) << Shown(c.Text);
    EXPECT_EQ(scanner.MissingFile(c.Text), c.Missing ? std::optional(c.Tested) : std::nullopt) << Shown(c.Text);
  }
}

}  // namespace

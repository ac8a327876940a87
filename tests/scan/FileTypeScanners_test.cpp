/*
 * Tests the file-extension and file-association scanners on registry keys planted for each run.
 * Every test names its keys with a unique marker, runs a scanner through RunScanner with that
 * marker, and compares the findings' descriptions, or description and reason pairs, with the
 * expected ones. The extensions test plants records under the per-user FileExts key to show which
 * records are walked. The association tests plant file types with icon texts, a class registered
 * in each registry view, and values under shell verbs, installer folders and the MUI cache.
 */
#include "scan/FileAssociationsScannerUnit.h"
#include "scan/FileExtensionsScannerUnit.h"

#include "ScannerProbe.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

const std::wstring FileExts = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";

// The records rely on their order a to d. With four records, a and b are walked and c and d are
// the last two. A record whose whole subtree holds no values is reported as itself, as with a.
// Record b has a value in OpenWithList, so only its empty OpenWithProgids child is reported.
TEST(FileExtensionsScannerTest, AllButTheLastTwoRecordsAreWalked) {
  // This test owns the records key: it must hold only the records planted here.
  if (!RegistryGetKeyNames(TRootKey::CurrentUser, FileExts).empty())
    GTEST_SKIP() << "the records key already holds records";
  TTestKey records(HKEY_CURRENT_USER, FileExts, 0);
  // The leading dot makes the names look like extensions. The suffixes -a to -d give the order
  // that decides which records are the last two.
  const std::wstring marker = L".pmext-" + UniqueTestName();
  // Builds the full HKEY_CURRENT_USER description of a record or of a key below one.
  const auto full = [&](const std::wstring& name) { return KeyDescription(L"HKEY_CURRENT_USER", records.Sub(name)); };

  records.CreateSubkey(marker + L"-a\\OpenWithList");  // empty below: the record itself goes
  records.SetString(marker + L"-b\\OpenWithList", L"a", L"app.exe");
  records.CreateSubkey(marker + L"-b\\OpenWithProgids");  // empty after a sibling with values
  records.CreateSubkey(marker + L"-c");                   // the last two: never visited
  records.CreateSubkey(marker + L"-d");
  EXPECT_EQ(RunScanner<TFileExtensionsScanner>(marker).Reasons(),
            (TReasons{{full(marker + L"-a"), L"empty key"}, {full(marker + L"-b\\OpenWithProgids"), L"empty key"}}));

  // With three records only the first is walked; with two, none.
  RegistryDeleteKey(TRootKey::CurrentUser, records.Sub(marker + L"-a"));
  // Recreating b with nothing below it leaves three records, b, c and d, so only b is walked, and
  // it is reported whole.
  RegistryDeleteKey(TRootKey::CurrentUser, records.Sub(marker + L"-b"));
  records.CreateSubkey(marker + L"-b");
  EXPECT_EQ(RunScanner<TFileExtensionsScanner>(marker).Descriptions(), std::vector<std::wstring>{full(marker + L"-b")});
  // With two records left, c and d, nothing is walked, although both keys are empty.
  RegistryDeleteKey(TRootKey::CurrentUser, records.Sub(marker + L"-b"));
  EXPECT_TRUE(RunScanner<TFileExtensionsScanner>(marker).Problems.empty());
}

// The fixture gives every icon test a temporary folder with an existing library and a folder whose
// name has braces. It also registers one class in the process's own view and one only in the other
// view.
class FileAssociationsTest : public ::testing::Test {
protected:
  // The class gets a default value and an InprocServer32 library that exists, so the -class cases
  // expect no finding.
  void SetUp() override {
    Folder.WriteFile(L"icons.dll", "x");
    ::CreateDirectoryW((Folder.Path() + L"{Folder-Word}").c_str(), nullptr);
    // A real file under a folder whose name has braces, to show that such a path is checked as a
    // path and not as a class id.
    Folder.WriteFile(L"{Folder-Word}\\icon.ico", "x");
    Class.SetString(L"", L"", L"registered class");
    Class.SetString(L"InprocServer32", L"", Folder.Path() + L"icons.dll");
  }

  // A file type under HKEY_CLASSES_ROOT with the given icon text.
  void PlantType(const std::wstring& suffix, const std::wstring& icon) {
    // Kept in Types so each planted type lives as long as the fixture.
    Types.emplace_back(std::make_unique<TTestKey>(HKEY_CLASSES_ROOT, Marker + suffix, 0));
    Types.back()->SetString(L"DefaultIcon", L"", icon);
  }

  TTempFolder Folder;
  const std::wstring Marker = L"pmtype-" + UniqueTestName();
  // The last group is 200000000000 plus the process id, which keeps it twelve digits and differs
  // between processes. For process id 4242 the group is 200000004242.
  const std::wstring ClassId =
      L"{7A5C0DE1-1111-4000-8000-" + std::to_wstring(200000000000ULL + ::GetCurrentProcessId()) + L"}";
  TTestKey Class{HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + ClassId, 0};
  // Registered for programs of the other bitness only.
  const std::wstring OtherClassId =
      L"{7A5C0DE1-2222-4000-8000-" + std::to_wstring(200000000000ULL + ::GetCurrentProcessId()) + L"}";
  // Only the key is made, with no values and only in the other view, yet the -otherview case
  // expects no finding.
  TTestKey OtherClass{HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + OtherClassId, OtherRegistryView().value()};
  std::vector<std::unique_ptr<TTestKey>> Types;
};

TEST_F(FileAssociationsTest, IconReferences) {
  struct TCase {
    const wchar_t* Suffix;
    std::wstring Icon;
    bool Reported;
    std::wstring Reason = {};  // the icon file without its index, or the unregistered class
  };
  // A reported icon path loses its ",-154" index in the reason. A class id padded with blanks
  // passes like the bare one, and "%1" and an empty text are never reported.
  const TCase cases[] = {
      {L"-present", Folder.Path() + L"icons.dll,-154", false},
      {L"-gone", Folder.Path() + L"gone.dll,-154", true, Folder.Path() + L"gone.dll"},
      {L"-class", ClassId, false},
      {L"-classpadded", L"  " + ClassId + L" ", false},
      {L"-otherview", OtherClassId, false},
      {L"-unregistered", L"{7A5C0DE1-0000-4000-8000-000000000000}", true,
       L"unregistered class {7A5C0DE1-0000-4000-8000-000000000000}"},
      {L"-braces", Folder.Path() + L"{Folder-Word}\\icon.ico", false},  // a path that exists, braces or not
      {L"-bracesgone", Folder.Path() + L"{Folder-Word}\\gone.ico", true, Folder.Path() + L"{Folder-Word}\\gone.ico"},
      {L"-self", L"%1", false},
      {L"-empty", L"", false},
  };
  TReasons expected;
  for (const auto& c : cases) {
    PlantType(c.Suffix, c.Icon);
    if (c.Reported)
      expected.emplace(KeyDescription(L"HKEY_CLASSES_ROOT", Marker + c.Suffix + L"\\DefaultIcon"), c.Reason);
  }
  EXPECT_EQ(RunScanner<TFileAssociationsScanner>(Marker).Reasons(), expected);
}

// Only value names are tested here. Data naming the same gone program, as in the open command,
// yields nothing.
TEST_F(FileAssociationsTest, VerbsMuiCacheAndInstallerListsReportValueNamesOnly) {
  const std::wstring gone = Folder.Path() + L"gone.exe";
  TTestKey type(HKEY_CLASSES_ROOT, Marker + L"-verbs", 0);
  type.SetString(L"shell\\open\\command", L"", gone + L" \"%1\"");  // data is not tested
  type.SetString(L"shell\\open", gone, L"");
  TTestKey installer(HKEY_CLASSES_ROOT, L"Installer\\" + Marker, 0);
  installer.SetString(L"Folders", gone, L"");
  const std::wstring muiCache = L"Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache";
  TTestKey cache(HKEY_CLASSES_ROOT, muiCache + L"\\" + Marker, 0);  // removes the planted value's key afterwards
  // Makes sure MuiCache exists before a value is written into it.
  RegistryCreateKey(TRootKey::ClassesRoot, muiCache);
  const std::wstring cachedProgram = Folder.Path() + Marker + L"-gone.exe";
  RegistryWriteString(TRootKey::ClassesRoot, muiCache, cachedProgram, L"Some Program");

  const TReasons expected = {
      {ValueDescription(gone, L"HKEY_CLASSES_ROOT", Marker + L"-verbs\\shell\\open"), gone},
      {ValueDescription(gone, L"HKEY_CLASSES_ROOT", L"Installer\\" + Marker + L"\\Folders"), gone},
      {ValueDescription(cachedProgram, L"HKEY_CLASSES_ROOT", muiCache), cachedProgram},
  };
  const TFindings findings = RunScanner<TFileAssociationsScanner>(Marker);
  // Removed as soon as the scan is done, because the value lives in a key shared with the system
  // rather than under a key the test owns.
  RegistryDeleteValue(TRootKey::ClassesRoot, muiCache, cachedProgram);
  EXPECT_EQ(findings.Reasons(), expected);
}

}  // namespace

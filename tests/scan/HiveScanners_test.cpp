/*
 * Tests the local-machine, current-user and users-hive scanners on vendor keys planted under a
 * Software key. TVendorKeys plants four marker-named keys, each a case of the walk's rules: an
 * empty key, a key with only an empty subtree, a key with a value and an empty child, and a key
 * whose value names are files. Each test runs a scanner with the marker and compares descriptions
 * and reasons with what TVendorKeys expects. The registry view is a process-wide flag set by
 * SetRegistryViewFlag, and TearDown puts it back to 0 after every test.
 */
#include "scan/HKCUScannerUnit.h"
#include "scan/HKLMScannerUnit.h"
#include "scan/HKUScannerUnit.h"

#include "ScannerProbe.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

// Vendor keys directly under a Software key, each a case of the walk's rules.
struct TVendorKeys {
  // Members are built in declaration order: Folder, Gone and Marker exist before the four keys
  // that use them. Reordering the fields would build keys from empty names.
  TVendorKeys(HKEY root, const std::wstring& software, REGSAM view = 0)
      : Marker(L"PmHive-" + UniqueTestName()),
        Empty(root, software + L"\\" + Marker + L"-A", view),
        EmptyChild(root, software + L"\\" + Marker + L"-B", view),
        ValuedWithEmptyChild(root, software + L"\\" + Marker + L"-C", view),
        Values(root, software + L"\\" + Marker + L"-D", view) {
    // Neither Only nor Deeper holds a value, so EmptyChild is reported at its top and Deeper is
    // not reported on its own.
    EmptyChild.CreateSubkey(L"Only\\Deeper");
    // The Version value keeps this key from being reported; only its Empty child is.
    ValuedWithEmptyChild.SetString(L"", L"Version", L"1");
    ValuedWithEmptyChild.CreateSubkey(L"Empty");
    // The value named for the missing file is the one finding here. The value named for here.dll
    // passes once the file is written below, before any scan runs.
    Values.SetString(L"", Gone, L"");                         // a name that is a missing file
    Values.SetString(L"", L"Path", Gone);                     // data is never tested
    Values.SetString(L"", Folder.Path() + L"here.dll", L"");  // exists
    Folder.WriteFile(L"here.dll", "x");
  }

  // What the walk must report, for the given root name, with why.
  TReasons ExpectedReasons(const std::wstring& rootName) const {
    return {
        {KeyDescription(rootName, Empty.Path()), L"empty key"},
        {KeyDescription(rootName, EmptyChild.Path()), L"empty key"},
        {KeyDescription(rootName, ValuedWithEmptyChild.Sub(L"Empty")), L"empty key"},
        {ValueDescription(Gone, rootName, Values.Path()), Gone},
    };
  }
  // The same descriptions as ExpectedReasons, in the order TReasons yields them.
  std::vector<std::wstring> Expected(const std::wstring& rootName) const {
    std::vector<std::wstring> expected;
    for (const auto& [description, reason] : ExpectedReasons(rootName)) expected.push_back(description);
    return expected;
  }

  TTempFolder Folder;
  const std::wstring Gone = Folder.Path() + L"gone.exe";
  std::wstring Marker;
  TTestKey Empty, EmptyChild, ValuedWithEmptyChild, Values;
};

class HiveScannerTest : public ::testing::Test {
protected:
  // Runs even after a failed expectation, so a test left in the other view does not change the
  // tests after it.
  void TearDown() override { SetRegistryViewFlag(0); }
};

TEST_F(HiveScannerTest, LocalMachineSoftware) {
  const TVendorKeys keys(HKEY_LOCAL_MACHINE, L"Software");
  const TFindings findings = RunScanner<THKLMScanner>(keys.Marker);
  EXPECT_EQ(findings.Descriptions(), keys.Expected(L"HKEY_LOCAL_MACHINE"));
  EXPECT_EQ(findings.Reasons(), keys.ExpectedReasons(L"HKEY_LOCAL_MACHINE"));
}

TEST_F(HiveScannerTest, CurrentUserSoftware) {
  const TVendorKeys keys(HKEY_CURRENT_USER, L"Software");
  const TFindings findings = RunScanner<THKCUScanner>(keys.Marker);
  EXPECT_EQ(findings.Descriptions(), keys.Expected(L"HKEY_CURRENT_USER"));
  EXPECT_EQ(findings.Reasons(), keys.ExpectedReasons(L"HKEY_CURRENT_USER"));
  // The current-user walk also hands over progress text.
  EXPECT_FALSE(findings.Progress.empty());
}

TEST_F(HiveScannerTest, ExcludedSubtreesAreNotWalked) {
  // Below Software\Microsoft and Software\Classes other scanners (or Windows) decide.
  const std::wstring marker = L"PmHive-" + UniqueTestName();
  TTestKey underMicrosoft(HKEY_CURRENT_USER, L"Software\\Microsoft\\" + marker, 0);
  TTestKey underClasses(HKEY_CURRENT_USER, L"Software\\Classes\\" + marker, 0);
  // Both keys are empty and are still never reported.
  EXPECT_TRUE(RunScanner<THKCUScanner>(marker).Problems.empty());
}

TEST_F(HiveScannerTest, ProfilesOfHkeyUsersWithoutClassesKeys) {
  // The profile as HKEY_USERS spells it (".DEFAULT" on Windows, ".Default" on Wine).
  std::wstring defaultProfile;
  // The comparison ignores letter case, so either spelling of the default profile is found.
  for (const auto& name : RegistryGetKeyNames(TRootKey::Users, L""))
    if (::lstrcmpiW(name.c_str(), L".DEFAULT") == 0) defaultProfile = name;
  ASSERT_FALSE(defaultProfile.empty());
  const TVendorKeys defaults(HKEY_USERS, defaultProfile + L"\\Software");
  const std::wstring profile = L"PmHiveProfile-" + UniqueTestName();
  HKEY probe = nullptr;
  // A trial create shows whether new keys may be added under HKEY_USERS. The handle is closed at
  // once and the key is then held by classesProfile.
  if (::RegCreateKeyExW(HKEY_USERS, (profile + L"_Classes").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &probe,
                        nullptr) != ERROR_SUCCESS)
    GTEST_SKIP() << "this system does not let a test add a profile key";
  ::RegCloseKey(probe);
  TTestKey classesProfile(HKEY_USERS, profile + L"_Classes", 0);
  // An empty key in a profile whose name ends in _Classes. It is absent from the expected
  // findings, so such profiles are skipped.
  classesProfile.CreateSubkey(L"Software\\" + defaults.Marker + L"-Skipped");

  const TFindings findings = RunScanner<THKUScanner>(defaults.Marker);
  EXPECT_EQ(findings.Descriptions(), defaults.Expected(L"HKEY_USERS"));
  EXPECT_EQ(findings.Reasons(), defaults.ExpectedReasons(L"HKEY_USERS"));
}

// The other view: the 32-bit one for the 64-bit build, the 64-bit one for the 32-bit build.
TEST_F(HiveScannerTest, EachViewSeesItsOwnKeysAndFindingsCarryTheView) {
  const TRegistryView other = OtherRegistryView().value();
  const TVendorKeys keysOther(HKEY_LOCAL_MACHINE, L"Software", other);
  // The flag is still 0 here, so the scanner sees the process's own view, where none of the keys
  // exist.
  EXPECT_TRUE(RunScanner<THKLMScanner>(keysOther.Marker).Problems.empty());  // the process's own view
  SetRegistryViewFlag(other);
  const TFindings findings = RunScanner<THKLMScanner>(keysOther.Marker);
  EXPECT_EQ(findings.Descriptions(), keysOther.Expected(L"HKEY_LOCAL_MACHINE"));
  // Every finding made in the other view carries that view.
  for (const auto& problem : findings.Problems) EXPECT_EQ(problem->View, other);
}

// Keys Windows relies on though they are empty: AppDataLow and Policies with
// their subtrees, and any key with an integrity label, which also keeps the
// key above it. Their values are still tested; a sound empty key beside them
// is still reported.
TEST_F(HiveScannerTest, KeysWindowsReliesOnAreNeverReportedAsEmpty) {
  const std::wstring marker = L"PmHive-" + UniqueTestName();
  TTempFolder folder;
  const std::wstring gone = folder.Path() + L"gone.exe";
  const struct {
    HKEY Root;
    const wchar_t* RootName;
    TRegistryView View;
  } hives[] = {
      {HKEY_CURRENT_USER, L"HKEY_CURRENT_USER", 0},
      {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", 0},
      {HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE", OtherRegistryView().value()},
  };
  for (const auto& hive : hives) {
    // Widens each character of the ASCII root name to build a narrow trace string.
    SCOPED_TRACE(testing::Message() << std::string(hive.RootName, hive.RootName + wcslen(hive.RootName)) << " view "
                                    << hive.View);
    const TTestKey policyEmpty(hive.Root, L"Software\\Policies\\" + marker + L"-Empty", hive.View);
    const TTestKey policyValues(hive.Root, L"Software\\Policies\\" + marker + L"-Values", hive.View);
    // Policies keys are kept even when empty, but their values are still tested. The gone value is
    // reported and the Empty child is not.
    policyValues.SetString(L"", gone, L"");
    policyValues.CreateSubkey(L"Empty");
    const TTestKey appDataLow(hive.Root, L"Software\\AppDataLow\\" + marker, hive.View);
    appDataLow.CreateSubkey(L"Labelled");
    // Labels the child only; the AppDataLow subtree is kept whether or not a label is present.
    appDataLow.LabelLowIntegrity(L"Labelled");
    const TTestKey labelled(hive.Root, L"Software\\" + marker + L"-Labelled", hive.View);
    labelled.LabelLowIntegrity(L"");
    const TTestKey aboveLabelled(hive.Root, L"Software\\" + marker + L"-Vendor", hive.View);
    aboveLabelled.CreateSubkey(L"Labelled");
    // Only the child is labelled, yet the parent key is not reported either.
    aboveLabelled.LabelLowIntegrity(L"Labelled");
    const TTestKey sound(hive.Root, L"Software\\" + marker + L"-Sound", hive.View);

    // The view is set only for the scan and reset right after, so the next hive's keys and the
    // expectations run in the process's own view.
    SetRegistryViewFlag(hive.View);
    const TFindings findings =
        hive.Root == HKEY_CURRENT_USER ? RunScanner<THKCUScanner>(marker) : RunScanner<THKLMScanner>(marker);
    SetRegistryViewFlag(0);
    EXPECT_EQ(findings.Reasons(), (TReasons{{ValueDescription(gone, hive.RootName, policyValues.Path()), gone},
                                            {KeyDescription(hive.RootName, sound.Path()), L"empty key"}}));
  }
}

}  // namespace

#include "repair/RecordRestore.h"
#include "repair/RegStrDataProduct.h"

#include "common/FileIO.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

const TRootKey HKCU = TRootKey::CurrentUser;

// A fixed check's record leaves the store with its restore: restoring in
// the order asked would move the records still to come.
TEST(RecordRestoreTest, RecordsAreRestoredNewestFirstAndARefusedOneStopsNone) {
  TTempFolder store;
  TTestKey key;
  for (const wchar_t* name : {L"a", L"b", L"c"}) {
    key.SetString(std::wstring(name) + L"\\command", L"", L"C:\\Bad\\x.exe");
    TRegStrDataProduct problem(HKCU, key.Sub(std::wstring(name) + L"\\command"), L"", L"C:\\Bad\\x.exe", L"\"%1\" %*");
    TBackupsManager manager(store.Path());
    ASSERT_TRUE(RepairWithBackup(problem, manager).Repaired) << problem.LastError();
  }
  std::vector<TRestoreOutcome> outcomes;
  {
    TBackupsManager manager(store.Path());
    outcomes = RestoreRecords(manager, {0, 2, 7, 2});
  }
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes[0].Record.Index, 7);
  EXPECT_FALSE(outcomes[0].Restored);
  EXPECT_EQ(outcomes[0].Error, L"Record 7 cannot be restored: the store has no such record");
  for (size_t i : {1u, 2u}) {
    EXPECT_TRUE(outcomes[i].Restored) << outcomes[i].Error;
    EXPECT_EQ(outcomes[i].Record.Type, L"TRegStrDataProduct");
  }
  EXPECT_EQ(outcomes[1].Record.Index, 2);
  EXPECT_NE(outcomes[1].Record.Description.find(key.Sub(L"c")), std::wstring::npos) << outcomes[1].Record.Description;
  EXPECT_NE(outcomes[2].Record.Description.find(key.Sub(L"a")), std::wstring::npos) << outcomes[2].Record.Description;

  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"a\\command"), L""), L"C:\\Bad\\x.exe");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"b\\command"), L""), L"\"%1\" %*");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"c\\command"), L""), L"C:\\Bad\\x.exe");
  const std::vector<TRecordSummary> left = RecordSummaries(TBackupsManager(store.Path(), TStoreAccess::Read));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].Description.find(key.Sub(L"b")), std::wstring::npos) << left[0].Description;
  EXPECT_FALSE(left[0].Time.empty()) << "a fixed check's record has its time too";
}

TEST(RecordRestoreTest, ADamagedDescriptionCostsOnlyItsOwnRecord) {
  TTempFolder store;
  store.WriteFile(L"backups.ini",
                  "[Count]\r\nCount=3\r\nLastCode=3\r\n[0]\r\nType=A\r\nExactDesc=first\r\n"
                  "[1]\r\nType=B\r\nExactDesc=%ZZZZ\r\n[2]\r\nType=C\r\nExactDesc=third\r\n");
  const std::vector<TRecordSummary> records = RecordSummaries(TBackupsManager(store.Path(), TStoreAccess::Read));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].Description, L"first");
  EXPECT_EQ(records[0].Damage, L"");
  EXPECT_EQ(records[1].Type, L"B");
  EXPECT_EQ(records[1].Description, L"");
  EXPECT_NE(records[1].Damage.find(L"[1] holds a damaged ExactDesc"), std::wstring::npos) << records[1].Damage;
  EXPECT_EQ(records[2].Description, L"third");
}

// A problem whose backup is written and whose Fix then changes nothing.
class TUntouchedProblem : public TScanProduct {
public:
  bool SaveBackup(TBackupsManager& manager) override {
    manager.AddRecord(L"TFileProduct", L"File untouched");
    const auto [folder, code] = manager.GetRecordFolder();
    manager.SetRecordString(L"BackupFolder", code);
    Folder = folder;
    return true;
  }
  bool Fix() override {
    // Part of a copy, as a full disk leaves it.
    WriteFileFlushed(Folder + L"part.exe", "part");
    FLastError = L"it cannot be copied into its backup folder";
    FLeftAsItWas = ChangesNothing;
    return false;
  }
  bool ChangesNothing = true;
  std::wstring Folder;
};

// A repair that failed and changed nothing keeps no record and no folder; one
// that changed something keeps its record, which tells what was there.
TEST(RecordRestoreTest, ARepairThatChangedNothingLeavesNoRecordAndNoFolder) {
  for (const bool untouched : {true, false}) {
    SCOPED_TRACE(untouched);
    TTempFolder store;
    TUntouchedProblem problem;
    problem.ChangesNothing = untouched;
    {
      TBackupsManager manager(store.Path());
      const TRepairOutcome outcome = RepairWithBackup(problem, manager);
      EXPECT_FALSE(outcome.Repaired);
      EXPECT_EQ(outcome.Error, L"it cannot be copied into its backup folder");
    }
    EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), untouched ? 0u : 1u);
    EXPECT_EQ(::GetFileAttributesW(problem.Folder.c_str()) != INVALID_FILE_ATTRIBUTES, !untouched);
  }
}

TEST(RecordRestoreTest, RecordTypesInTheUsersWords) {
  EXPECT_EQ(RecordTypeText(L"TCleanerRegValueProduct"), L"Registry value");
  EXPECT_EQ(RecordTypeText(L"TCleanerRegKeyProduct"), L"Registry key");
  EXPECT_EQ(RecordTypeText(L"TRegStrDataProduct"), L"Registry string data");
  EXPECT_EQ(RecordTypeText(L"TFileProduct"), L"File");
  // A kind this build does not know is shown as the store names it.
  EXPECT_EQ(RecordTypeText(L"TSomethingNewer"), L"TSomethingNewer");
}

}  // namespace

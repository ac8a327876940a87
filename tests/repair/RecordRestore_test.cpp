#include "repair/RecordRestore.h"
#include "repair/RegStrDataProduct.h"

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

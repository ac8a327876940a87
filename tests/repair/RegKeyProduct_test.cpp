#include "repair/RegKeyProduct.h"
#include "repair/RecordRestore.h"

#include "support/RegistryExport.h"
#include "RepairSteps.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const TRootKey HKCU = TRootKey::CurrentUser;
const TRootKey HKLM = TRootKey::LocalMachine;

// Everyone may do everything; a list set explicitly so an export shows the same text before and after.
const wchar_t OpenList[] = L"D:P(A;;KA;;;WD)";
const wchar_t DenyingList[] = L"D:P(D;;KA;;;WD)";

void PlantTree(const TTestKey& key, const std::wstring& top) {
  const DWORD number = 2;
  const BYTE bytes[] = {0, 1, 254, 255};
  const wchar_t multi[] = L"a\0b\0";
  key.SetString(top, L"ImagePath", L"%SystemRoot%\\gone\\svc.exe", REG_EXPAND_SZ);
  key.SetValue(top, L"Start", REG_DWORD, &number, sizeof number);
  key.SetString(top + L"\\Parameters", L"", L"default");
  key.SetValue(top + L"\\Parameters", L"Blob", REG_BINARY, bytes, sizeof bytes);
  key.SetValue(top + L"\\Parameters\\Deeper", L"List", REG_MULTI_SZ, multi, sizeof multi);
  key.CreateSubkey(top + L"\\Enum");
}

TEST(RegKeyProductTest, ATreeIsSavedRemovedAndRestoredExactly) {
  TTempFolder store;
  TTestKey key(HKEY_LOCAL_MACHINE);
  PlantTree(key, L"Services\\gone");
  const std::wstring before = ExportTree(HKEY_LOCAL_MACHINE, key.Path());
  TRegKeyProduct problem(HKLM, key.Sub(L"Services\\gone"), false);

  const TRepairOutcome outcome = Repair(problem, store);
  ASSERT_TRUE(outcome) << outcome.Why();
  EXPECT_FALSE(key.Exists(L"Services\\gone"));
  EXPECT_TRUE(key.Exists(L"Services"));
  {
    const TBackupsManager saved(store.Path(), TStoreAccess::Read);
    ASSERT_EQ(saved.Sections().size(), 1u);
    EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TRegKeyProduct");
    EXPECT_EQ(saved.ReadRecordString(0, L"BackupFolder"), saved.Sections()[0]);
    EXPECT_EQ(saved.ReadRecordInteger(0, L"RootKey"), -2147483646);
    EXPECT_EQ(saved.ReadRecordExactString(0, L"Key"), key.Sub(L"Services\\gone"));
  }
  const std::wstring folder = store.Path() + L"backuped\\0\\";
  EXPECT_TRUE(PathExists(folder + L"backuped_key.dat"));

  RestoreFirstRecord<TRegKeyProduct>(store);
  EXPECT_EQ(ExportTree(HKEY_LOCAL_MACHINE, key.Path()), before);
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 0u);
  EXPECT_FALSE(PathExists(folder));
}

// A list that refuses everyone everything, on the key itself or on a key below it: the owner
// may still change the list, so the tree is read, removed and put back with that list.
TEST(RegKeyProductTest, AKeyDenyingEveryoneIsBackedUpRemovedAndRestoredWithItsList) {
  for (const std::wstring denied : {L"Services\\gone\\Parameters", L"Services\\gone"}) {
    SCOPED_TRACE(denied);
    TTempFolder store;
    TTestKey key;
    PlantTree(key, L"Services\\gone");
    SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(denied), OpenList);
    const std::wstring whole = ExportTree(HKEY_CURRENT_USER, key.Path());
    SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(denied), DenyingList);
    const std::wstring list = KeyAccessListText(HKEY_CURRENT_USER, key.Sub(denied));
    ASSERT_FALSE(RegistryKeyExists(HKCU, key.Sub(denied), TRegistryView{0}));  // it refuses even that

    TRegKeyProduct problem(HKCU, key.Sub(L"Services\\gone"), false);
    const TRepairOutcome outcome = Repair(problem, store);
    ASSERT_TRUE(outcome) << outcome.Why();
    EXPECT_FALSE(key.Exists(L"Services\\gone"));

    RestoreFirstRecord<TRegKeyProduct>(store);
    EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(denied)), list);
    SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(denied), OpenList);
    EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), whole);
  }
}

// A registry link below the key whose own list hides that it is one: what it leads to, readable
// or not, is no part of the tree, and nothing of it may be read, opened to everyone or removed.
TEST(RegKeyProductTest, ALinkHiddenByItsListIsNeverFollowed) {
  for (const bool targetDenies : {false, true}) {
    SCOPED_TRACE(targetDenies);
    TTempFolder store;
    TTestKey key;
    key.SetString(L"Elsewhere", L"kept", L"must stay");
    key.SetString(L"Vendor", L"v", L"x");
    const TRegistryLink link(HKEY_CURRENT_USER, key.Sub(L"Vendor\\Link"),
                             KernelName(HKEY_CURRENT_USER, key.Sub(L"Elsewhere")));
    if (targetDenies) SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Elsewhere"), DenyingList);
    const std::wstring elsewhere = KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Elsewhere"));
    SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Vendor\\Link"), DenyingList, 0, REG_OPTION_OPEN_LINK);

    TRegKeyProduct problem(HKCU, key.Sub(L"Vendor"), false);
    EXPECT_FALSE(Repair(problem, store));
    EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Vendor"), L"v", TRegistryView{0}), L"x");
    EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Elsewhere")), elsewhere);
    key.AllowEveryone(L"Elsewhere");
    EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Elsewhere"), L"kept", TRegistryView{0}), L"must stay");
  }
}

TEST(RegKeyProductTest, NothingIsRemovedWithoutABackup) {
  TTempFolder store;
  TTestKey key;
  PlantTree(key, L"gone");
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
  TRegKeyProduct problem(HKCU, key.Sub(L"gone"), false);
  TAccessListJournal journal(store.Path());
  const TExpected<void> fixed = problem.Fix(journal);
  EXPECT_FALSE(fixed);
  EXPECT_NE(fixed.Why(), L"");
  // A store that cannot be written: the backup is not on disk, so Fix is not even tried.
  ::CreateDirectoryW((store.Path() + L"backups.ini.new").c_str(), nullptr);
  EXPECT_FALSE(Repair(problem, store));
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
}

TEST(RegKeyProductTest, AKeyGoneBeforeTheRepairCountsAsRepairedWithoutARecord) {
  TTempFolder store;
  TTestKey key;
  TRegKeyProduct problem(HKCU, key.Sub(L"never\\there"), false);
  const TRepairOutcome outcome = Repair(problem, store);
  EXPECT_TRUE(outcome) << outcome.Why();
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 0u);

  // Gone between its backup and its deletion: repaired, and the record still restores it.
  PlantTree(key, L"gone");
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
  TRegKeyProduct later(HKCU, key.Sub(L"gone"), false);
  TBackupsManager manager(store.Path());
  ASSERT_TRUE(later.SaveBackup(manager));
  manager.Save();
  RegistryDeleteKey(HKCU, key.Sub(L"gone"), TRegistryView{0});
  const TExpected<void> fixed = later.Fix(manager.Journal());
  EXPECT_TRUE(fixed) << Shown(fixed.Why());
  TRegKeyProduct::RestoreRecord(manager, 0);
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
}

// The window's line says what goes and why: the file that is gone, or else that the whole tree goes.
TEST(RegKeyProductTest, Texts) {
  const std::wstring path = L"SYSTEM\\CurrentControlSet\\Services\\foo";
  const std::wstring name = L"HKEY_LOCAL_MACHINE\\" + path;
  const std::wstring whole = L"the whole key goes, with its subkeys";
  const struct {
    bool Compromised;
    std::wstring GoneFile, Description, Reason;
  } cases[] = {
      {false, L"", name, whole},
      {true, L"", L"Compromised registry key " + name, whole},
      {false, L"C:\\Gone\\svc.exe", name, L"C:\\Gone\\svc.exe is gone"},
  };
  for (const auto& c : cases) {
    const TRegKeyProduct problem(HKLM, path, c.Compromised, c.GoneFile);
    EXPECT_EQ(problem.GetDescription(), c.Description);
    EXPECT_EQ(problem.GetReason(), c.Reason);
    EXPECT_EQ(problem.GetCaption(), c.Description + L": " + c.Reason);
    EXPECT_EQ(problem.GetTypeName(), L"Registry key");
    EXPECT_EQ(problem.GetKind(), 1);
  }
}

// Key names are untrusted text: whatever they hold comes back exactly through the store on disk.
TEST(RegKeyProductTest, OddKeyNamesComeBackExactly) {
  const std::wstring names[] = {L"a\r\nKey=Software", L" blanks at the ends ", L"a=b;[c]%41",
                                std::wstring(L"lone") + wchar_t(0xD800)};
  for (const auto& name : names) {
    TTempFolder store;
    TTestKey key;
    key.SetString(name, name, name);
    key.SetString(name + L"\\" + name, name, name);
    const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
    TRegKeyProduct problem(HKCU, key.Sub(name), false);
    ASSERT_TRUE(Repair(problem, store));
    EXPECT_FALSE(key.Exists(name));
    RestoreFirstRecord<TRegKeyProduct>(store);
    EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  }
}

// A record that cannot be put back and proven stays in the store, and leaves no empty key behind.
TEST(RegKeyProductTest, ARestoreThatFailsKeepsItsRecord) {
  const std::function<void(const TTempFolder&)> damages[] = {
      [](const TTempFolder& store) { store.WriteFile(L"backuped\\0\\backuped_key.dat", "not a hive"); },
      [](const TTempFolder& store) { store.WriteFile(L"backuped\\0\\backuped_key_extra.dat", "PMKX"); },
      [](const TTempFolder& store) {
        std::string ini = store.ReadFile(L"backups.ini");
        ini.replace(ini.find("Type=TRegKeyProduct"), 19, "Type=TRegStrDataProduct");
        store.WriteFile(L"backups.ini", ini);
      },
  };
  for (size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(i);
    TTempFolder store;
    TTestKey key;
    PlantTree(key, L"gone");
    TRegKeyProduct problem(HKCU, key.Sub(L"gone"), false);
    ASSERT_TRUE(Repair(problem, store));
    damages[i](store);
    TBackupsManager manager(store.Path());
    EXPECT_THROW(RestoreByType(manager, 0), ERestoreError);
    EXPECT_EQ(manager.Sections().size(), 1u);
    EXPECT_FALSE(key.Exists(L"gone"));
  }
}

}  // namespace

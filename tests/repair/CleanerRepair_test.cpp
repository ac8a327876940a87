#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"
#include "repair/ListScanProduct.h"
#include "repair/Permissions.h"

#include "support/TestFixtures.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const TRootKey HKLM = TRootKey::LocalMachine;
const TRootKey HKCU = TRootKey::CurrentUser;

std::string ValueFile(const TTempFolder& store, const std::wstring& code) {
  return store.ReadFile(L"backuped\\" + code + L"\\backuped_value.dat");
}

std::wstring AccessListText(TRootKey root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(RootKeyHandle(root), path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return L"<no key>";
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  ::RegCloseKey(key);
  LPWSTR text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
  std::wstring result = text ? text : L"";
  ::LocalFree(text);
  return result;
}

TEST(CleanerRepairTest, AKeyIsDeletedAndRestoredWithItsSubtreeInItsOwnView) {
  TTempFolder store;
  TTestKey key32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  TTestKey twin64(HKEY_LOCAL_MACHINE, key32.Path(), KEY_WOW64_64KEY);  // same path, the other view: sound
  key32.SetString(L"Vendor", L"Name", L"thirty-two");
  key32.SetString(L"Vendor\\Sub\\Deep", L"", L"deep default");
  const DWORD number = 42;
  key32.SetValue(L"Vendor\\Sub", L"Count", REG_DWORD, &number, sizeof number);
  twin64.SetString(L"Vendor", L"Name", L"sixty-four");

  TCleanerRegKeyProduct problem(HKLM, key32.Sub(L"Vendor"), KEY_WOW64_32KEY);
  TBackupsManager manager(store.Path());
  ASSERT_TRUE(problem.Fix(manager));
  EXPECT_FALSE(key32.Exists(L"Vendor"));
  EXPECT_EQ(RegistryReadString(HKLM, twin64.Sub(L"Vendor"), L"Name", TRegistryView{KEY_WOW64_64KEY}), L"sixty-four");

  const TBackupsManager saved(store.Path());
  ASSERT_EQ(saved.Sections().size(), 1u);
  EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TCleanerRegKeyProduct");
  EXPECT_EQ(saved.ReadRecordString(0, L"Key"), key32.Sub(L"Vendor"));
  EXPECT_EQ(saved.ReadRecordInteger(0, L"RootKey"), -2147483646);
  EXPECT_EQ(saved.ReadRecordInteger(0, L"View"), KEY_WOW64_32KEY);

  TBackupsManager restoring(store.Path());
  RestoreCleanerRecord(restoring, 0);
  const TRegistryView view32 = KEY_WOW64_32KEY;
  EXPECT_EQ(RegistryReadString(HKLM, key32.Sub(L"Vendor"), L"Name", view32), L"thirty-two");
  EXPECT_EQ(RegistryReadString(HKLM, key32.Sub(L"Vendor\\Sub\\Deep"), L"", view32), L"deep default");
  EXPECT_EQ(RegistryGetValueType(HKLM, key32.Sub(L"Vendor\\Sub"), L"Count", view32), static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(RegistryReadString(HKLM, twin64.Sub(L"Vendor"), L"Name", TRegistryView{KEY_WOW64_64KEY}), L"sixty-four");
  EXPECT_EQ(restoring.Sections().size(), 1u);  // the record stays
}

TEST(CleanerRepairTest, AStringValueBackupHoldsTypeSizeAndText) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"", L"C:\\Old\\tool.exe", L"C:\\Old\\tool.exe");
  TCleanerRegValueProduct problem(HKCU, key.Path(), L"C:\\Old\\tool.exe", 0);
  TBackupsManager manager(store.Path());
  ASSERT_TRUE(problem.Fix(manager));
  EXPECT_FALSE(RegistryValueExists(HKCU, key.Path(), L"C:\\Old\\tool.exe"));
  const std::string file = ValueFile(store, L"0");
  ASSERT_EQ(file.size(), 8u + 32u);
  uint32_t type = 0, size = 0;
  std::memcpy(&type, file.data(), 4);
  std::memcpy(&size, file.data() + 4, 4);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(std::memcmp(file.data() + 8, L"C:\\Old\\tool.exe", 32), 0);
  const TBackupsManager saved(store.Path());
  EXPECT_EQ(saved.ReadRecordString(0, L"Value"), L"C:\\Old\\tool.exe");
  EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TCleanerRegValueProduct");
}

TEST(CleanerRepairTest, EveryValueTypeSurvivesRepairAndRestore) {
  TTempFolder store;
  TTestKey key;
  const wchar_t multi[] = L"a\0b\0";
  const wchar_t expand[] = L"%SystemRoot%\\x.dll";
  const DWORD dword = 0xDEADBEEF;
  const unsigned long long qword = 0x0123456789ABCDEFULL;
  const BYTE binary[] = {0, 1, 2, 254, 255};
  struct TCase {
    const wchar_t* Name;
    DWORD Type;
    const void* Data;
    DWORD Size;
  };
  const TCase cases[] = {
      {L"C:\\gone\\multi.dll", REG_MULTI_SZ, multi, sizeof multi},
      {L"C:\\gone\\dword.dll", REG_DWORD, &dword, sizeof dword},
      {L"C:\\gone\\expand.dll", REG_EXPAND_SZ, expand, sizeof expand},
      {L"C:\\gone\\qword.dll", REG_QWORD, &qword, sizeof qword},
      {L"C:\\gone\\binary.dll", REG_BINARY, binary, sizeof binary},
      {L"C:\\gone\\none.dll", REG_NONE, nullptr, 0},
  };
  TListScanProduct group(store.Path());
  for (const auto& c : cases) {
    key.SetValue(L"", c.Name, c.Type, c.Data, c.Size);
    group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), c.Name, 0));
  }
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 6 problems");
  ASSERT_TRUE(group.Fix());
  EXPECT_TRUE(RegistryGetValueNames(HKCU, key.Path()).empty());

  TBackupsManager manager(store.Path());
  ASSERT_EQ(manager.Sections().size(), std::size(cases));
  for (int32_t index = 0; index < static_cast<int32_t>(std::size(cases)); ++index) RestoreCleanerRecord(manager, index);
  for (const auto& c : cases) {
    const auto value = RegistryReadValue(HKCU, key.Path(), c.Name);
    ASSERT_TRUE(value) << c.Type;
    EXPECT_EQ(value->Type, c.Type);
    const auto* bytes = static_cast<const BYTE*>(c.Data);
    EXPECT_EQ(value->Data, std::vector<BYTE>(bytes, bytes + c.Size)) << c.Type;
  }
}

TEST(CleanerRepairTest, WhatIsAlreadyGoneIsRepairedWithoutARecord) {
  TTempFolder store;
  TTestKey key;
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"NoSuchKey"), 0));
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), L"C:\\no\\such.dll", 0));
  EXPECT_TRUE(group.Fix());
  EXPECT_TRUE(TBackupsManager(store.Path()).Sections().empty());
}

TEST(CleanerRepairTest, AStoreThatCannotBeWrittenLeavesTheRegistryUntouched) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Doomed\\Sub", L"v", L"x");
  key.SetString(L"", L"C:\\gone\\value.dll", L"x");
  // The store file cannot be replaced, as on a full disk.
  ::CreateDirectoryW((store.Path() + L"backups.ini.new").c_str(), nullptr);
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Doomed"), 0));
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), L"C:\\gone\\value.dll", 0));
  EXPECT_FALSE(group.Fix());
  EXPECT_EQ(group.FailedCount(), 2u);
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Doomed\\Sub"), L"v"), L"x");
  EXPECT_TRUE(RegistryValueExists(HKCU, key.Path(), L"C:\\gone\\value.dll"));
}

TEST(CleanerRepairTest, AValueWhoseBackupFileCannotBeWrittenStaysAndTheRestGoOn) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"", L"C:\\gone\\first.dll", L"x");
  key.SetString(L"", L"C:\\gone\\second.dll", L"x");
  // Record folder 0 is a file: the first backup cannot be written there.
  store.WriteFile(L"backuped", "");
  ::DeleteFileW((store.Path() + L"backuped").c_str());
  ::CreateDirectoryW((store.Path() + L"backuped").c_str(), nullptr);
  store.WriteFile(L"backuped\\0", "in the way");
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), L"C:\\gone\\first.dll", 0));
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), L"C:\\gone\\second.dll", 0));
  EXPECT_FALSE(group.Fix());
  EXPECT_EQ(group.Repaired(), (std::vector<bool>{false, true}));
  EXPECT_TRUE(RegistryValueExists(HKCU, key.Path(), L"C:\\gone\\first.dll"));
  EXPECT_FALSE(RegistryValueExists(HKCU, key.Path(), L"C:\\gone\\second.dll"));
}

TEST(CleanerRepairTest, ADamagedValueBackupIsAnErrorAndWritesNothing) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"", L"C:\\gone\\v.dll", L"x");
  TCleanerRegValueProduct problem(HKCU, key.Path(), L"C:\\gone\\v.dll", 0);
  TBackupsManager manager(store.Path());
  ASSERT_TRUE(problem.Fix(manager));
  // A header that claims more data than the file holds.
  store.WriteFile(L"backuped\\0\\backuped_value.dat", std::string("\x01\0\0\0\xff\xff\xff\x7f", 8) + "ab");
  EXPECT_THROW(RestoreCleanerRecord(manager, 0), EWin32Error);
  EXPECT_FALSE(RegistryValueExists(HKCU, key.Path(), L"C:\\gone\\v.dll"));
}

TEST(CleanerRepairTest, RestoringAValueIntoAMissingKeyDoesNothing) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Holder", L"C:\\gone\\v.dll", L"x");
  TCleanerRegValueProduct problem(HKCU, key.Sub(L"Holder"), L"C:\\gone\\v.dll", 0);
  TBackupsManager manager(store.Path());
  ASSERT_TRUE(problem.Fix(manager));
  RegistryDeleteKey(HKCU, key.Sub(L"Holder"));
  EXPECT_NO_THROW(RestoreCleanerRecord(manager, 0));
  EXPECT_FALSE(key.Exists(L"Holder"));
}

TEST(PermissionsTest, GrantThenApplyLeavesTheAccessListAsItWas) {
  TTestKey key;
  key.CreateSubkey(L"Guarded");
  key.DenyEveryone(L"Guarded", KEY_SET_VALUE);
  const std::wstring before = AccessListText(HKCU, key.Sub(L"Guarded"));
  TKeptSecurity kept;
  ASSERT_TRUE(GrantKeyToEveryone(HKCU, key.Sub(L"Guarded"), 0, kept));
  EXPECT_NE(AccessListText(HKCU, key.Sub(L"Guarded")), before);
  ASSERT_TRUE(ApplyKeySecurity(HKCU, key.Sub(L"Guarded"), 0, kept));
  EXPECT_EQ(AccessListText(HKCU, key.Sub(L"Guarded")), before);
  EXPECT_TRUE(kept.Empty());
  EXPECT_FALSE(ApplyKeySecurity(HKCU, key.Sub(L"Guarded"), 0, kept));  // nothing kept: nothing changes
  key.AllowEveryone(L"Guarded");
}

TEST(PermissionsTest, ABracketLeavesAPrivilegeThatWasOnSwitchedOn) {
  bool was = false;
  ASSERT_EQ(SetPrivilege(L"SeBackupPrivilege", true, was), 0u);
  { const TPrivilegeBracket bracket(L"SeBackupPrivilege"); EXPECT_TRUE(bracket.Active()); }
  bool stillOn = false;
  ASSERT_EQ(SetPrivilege(L"SeBackupPrivilege", true, stillOn), 0u);
  EXPECT_TRUE(stillOn);
  // Off before: off again after.
  SetPrivilege(L"SeBackupPrivilege", false, was);
  { const TPrivilegeBracket bracket(L"SeBackupPrivilege"); }
  bool on = true;
  SetPrivilege(L"SeBackupPrivilege", true, on);
  EXPECT_FALSE(on);
  SetPrivilege(L"SeBackupPrivilege", false, was);
}

TEST(PermissionsTest, SavingOverAnExistingFileFailsAndKeepsIt) {
  TTempFolder folder;
  TTestKey key;
  const std::wstring file = folder.WriteFile(L"hive.dat", "old");
  EXPECT_FALSE(SaveKeyHive(HKCU, key.Path(), file, 0));
  EXPECT_EQ(folder.ReadFile(L"hive.dat"), "old");
}

}  // namespace

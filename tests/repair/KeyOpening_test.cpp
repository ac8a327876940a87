#include "repair/KeyOpening.h"

#include "common/FileIO.h"

#include "support/RegistryExport.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Whether the key's access list is the NULL list a repair uses to get past a denial.
bool OpenToEveryone(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  ::RegCloseKey(key);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  ::GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted);
  return present && acl == nullptr;
}

TEST(KeyOpeningTest, GrantThenApplyLeavesTheAccessListAsItWas) {
  TTestKey key;
  key.CreateSubkey(L"Guarded");
  key.DenyEveryone(L"Guarded", KEY_SET_VALUE);
  const std::wstring before = KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded"));
  TTempFolder store;
  const std::wstring journalFile = store.Path() + TAccessListJournal::FileName;
  {
    TAccessListJournal journal(store.Path());
    TKeptSecurity kept;
    ASSERT_TRUE(GrantKeyToEveryone(journal, TRootKey::CurrentUser, key.Sub(L"Guarded"), 0, kept));
    EXPECT_NE(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded")), before);
    // On disk while the key is open: a run killed now leaves what gives the list back.
    const auto written = ReadFileIfExists(journalFile);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->rfind("+0\t", 0), 0u) << *written;
    ASSERT_TRUE(ApplyKeySecurity(journal, TRootKey::CurrentUser, key.Sub(L"Guarded"), 0, kept));
    EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded")), before);
    EXPECT_TRUE(kept.Empty());
    // nothing kept: nothing changes
    EXPECT_FALSE(ApplyKeySecurity(journal, TRootKey::CurrentUser, key.Sub(L"Guarded"), 0, kept));
    {
      const TKeyOpenedToEveryone opening(journal, TRootKey::CurrentUser, key.Sub(L"Guarded"), 0);
      EXPECT_TRUE(opening.Opened());
      EXPECT_TRUE(OpenToEveryone(HKEY_CURRENT_USER, key.Sub(L"Guarded")));
    }
    EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded")), before);
  }
  // Every entry was cleared: the journal's file goes with it.
  EXPECT_FALSE(ReadFileIfExists(journalFile).has_value());
  key.AllowEveryone(L"Guarded");
}

}  // namespace

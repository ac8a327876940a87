#include "repair/HiveFiles.h"

#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(HiveFilesTest, SavingOverAnExistingFileFailsAndKeepsIt) {
  TTempFolder folder;
  TTestKey key;
  const std::wstring file = folder.WriteFile(L"hive.dat", "old");
  EXPECT_NE(SaveKeyHive(TRootKey::CurrentUser, key.Path(), file, 0), ERROR_SUCCESS);
  EXPECT_EQ(folder.ReadFile(L"hive.dat"), "old");
}

}  // namespace

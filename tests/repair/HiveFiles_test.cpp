/*
 * Saving a key's hive to a path that already holds a file fails, names that file in its reason and
 * leaves the file's bytes as they were.
 */
#include "repair/HiveFiles.h"

#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(HiveFilesTest, SavingOverAnExistingFileFailsAndKeepsIt) {
  TTempFolder folder;
  TTestKey key;
  const std::wstring file = folder.WriteFile(L"hive.dat", "old");
  const auto saved = SaveKeyHive(TRootKey::CurrentUser, key.Path(), file, 0);
  EXPECT_FALSE(saved);
  EXPECT_EQ(saved.Why(), file + L" is there already");
  EXPECT_EQ(folder.ReadFile(L"hive.dat"), "old");
}

}  // namespace

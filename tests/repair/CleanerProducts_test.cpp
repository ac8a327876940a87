/*
 * Checks the descriptions the two registry cleaner products give: a key's is the root's full name
 * joined to its path, and a value's quotes the value name, even an empty one, and then gives "at"
 * and that full key path.
 */
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanerProductTest, Descriptions) {
  const TCleanerRegKeyProduct key(TRootKey::ClassesRoot, L"CLSID\\{x}", 0);
  EXPECT_EQ(key.GetDescription(), L"HKEY_CLASSES_ROOT\\CLSID\\{x}");

  const TCleanerRegValueProduct value(TRootKey::CurrentUser, L"Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache",
                                      L"C:\\Old\\tool.exe", 0);
  EXPECT_EQ(value.GetDescription(),
            L"Value\"C:\\Old\\tool.exe\" at HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\ShellNoRoam\\MUICache");

  const TCleanerRegValueProduct defaultValue(TRootKey::LocalMachine, L"Software\\X", L"", 0);
  EXPECT_EQ(defaultValue.GetDescription(), L"Value\"\" at HKEY_LOCAL_MACHINE\\Software\\X");
}

}  // namespace

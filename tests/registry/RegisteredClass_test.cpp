/*
 * Tests LookUpClass against class keys planted under HKLM\Software\Classes\CLSID under a name
 * unique to the process. It checks which class name and server path the lookup reports. Each row
 * plants its values through a TTestKey whose scope ends before the next row, so no row sees
 * another row's keys.
 */
#include "registry/RegisteredClass.h"

#include "common/TextCodec.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

// An absent value stays absent and a present one is read through RegistryStringOf, so a missing
// value and an empty one compare as different.
std::optional<std::wstring> Text(const std::optional<TRegistryValue>& value) {
  return value ? RegistryStringOf(*value) : std::nullopt;
}

TEST(RegisteredClassTest, NameAndServerAsTheClassKeyHoldsThem) {
  // The process id gives each test run its own class key.
  const std::wstring unique = L"{5EB3D4A1-" + std::to_wstring(::GetCurrentProcessId()) + L"}";
  struct TCase {
    const char* Name;
    std::function<void(const TTestKey& classKey)> Plant;
    std::wstring Suffix;  // after the planted class's identifier
    bool Found;
    std::optional<std::wstring> ClassName, Server;
  };
  // The rows fix the choice of server. The default value of LocalServer32 wins over InprocServer32
  // even when that value is empty. A LocalServer32 key that has no default value is passed over.
  const TCase cases[] = {
      {"local server first",
       [](const TTestKey& key) {
         key.SetString(L"", L"", L"Both");
         key.SetString(L"InprocServer32", L"", L"C:\\inproc.dll");
         key.SetString(L"LocalServer32", L"", L"C:\\local.exe");
       },
       L"", true, L"Both", L"C:\\local.exe"},
      {"a local server key without its default value does not count",
       [](const TTestKey& key) {
         key.CreateSubkey(L"LocalServer32");
         key.SetString(L"InprocServer32", L"", L"C:\\inproc.dll");
       },
       L"", true, std::nullopt, L"C:\\inproc.dll"},
      {"an empty local server still wins",
       [](const TTestKey& key) {
         key.SetString(L"LocalServer32", L"", L"");
         key.SetString(L"InprocServer32", L"", L"C:\\inproc.dll");
       },
       L"", true, std::nullopt, L""},
      {"no server", [](const TTestKey&) {}, L"", true, std::nullopt, std::nullopt},
      {"another identifier", [](const TTestKey&) {}, L"x", false, std::nullopt, std::nullopt},
      {"a key below a class is none",
       [](const TTestKey& key) { key.SetString(L"LocalServer32", L"", L"C:\\local.exe"); }, L"\\LocalServer32", false,
       std::nullopt, std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      // Classes registered under HKLM\Software\Classes show in HKEY_CLASSES_ROOT.
      const TTestKey classKey(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\" + unique, 0);
      c.Plant(classKey);
      // The suffix turns the lookup into either another identifier or a path below the planted
      // class; neither may be found.
      const auto found = LookUpClass(unique + c.Suffix);
      ASSERT_EQ(found.has_value(), c.Found);
      if (found) {
        EXPECT_EQ(Text(found->Name), c.ClassName);
        EXPECT_EQ(Text(found->Server), c.Server);
      }
    }
  }
  EXPECT_FALSE(LookUpClass(L""));  // would name CLSID itself
}

}  // namespace

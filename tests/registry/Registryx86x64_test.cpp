/*
 * Tests the registry wrappers against real keys. It covers root key names and handles, existence
 * checks, listing subkeys and values, reading strings and type codes, creating, writing and
 * deleting, and the 32-bit and 64-bit views. The functions take a TRootKey and a path relative to
 * it, plus an optional TRegistryView that overrides the process-wide flag set by
 * SetRegistryViewFlag. Both fixtures reset that flag to 0 in TearDown, because it changes what
 * every call made without an explicit view sees.
 */
#include "registry/Registryx86x64.h"

#include "registry/Win64.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr TRootKey HKCU = TRootKey::CurrentUser;

class RegistryTest : public ::testing::Test {
protected:
  // Without this reset, a test that set the flag and then failed partway would shift the view of
  // every test after it.
  void TearDown() override { SetRegistryViewFlag(0); }
  // Each test gets its own key; Path and Sub give paths relative to HKEY_CURRENT_USER.
  TTestKey Key;
};

TEST(RootKeyTest, NamesAndHandles) {
  struct TCase {
    TRootKey Root;
    HKEY Handle;
    const wchar_t* Name;
  };
  const TCase cases[] = {
      {TRootKey::ClassesRoot, HKEY_CLASSES_ROOT, L"HKEY_CLASSES_ROOT"},
      {TRootKey::CurrentUser, HKEY_CURRENT_USER, L"HKEY_CURRENT_USER"},
      {TRootKey::LocalMachine, HKEY_LOCAL_MACHINE, L"HKEY_LOCAL_MACHINE"},
      {TRootKey::Users, HKEY_USERS, L"HKEY_USERS"},
      {TRootKey::PerformanceData, HKEY_PERFORMANCE_DATA, L"HKEY_PERFORMANCE_DATA"},
      {TRootKey::CurrentConfig, HKEY_CURRENT_CONFIG, L"HKEY_CURRENT_CONFIG"},
      {TRootKey::DynData, HKEY_DYN_DATA, L"HKEY_DYN_DATA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RootKeyHandle(c.Root), c.Handle);
    EXPECT_EQ(RootKeyName(c.Root), c.Name);
    // RootKeyFromValue must turn each enumerator's numeric value back into that root.
    EXPECT_EQ(RootKeyFromValue(static_cast<uint32_t>(c.Root)), c.Root);
  }
  // Values that match none of the seven roots, zero among them, give an empty result.
  EXPECT_FALSE(RootKeyFromValue(0x80000007));
  EXPECT_FALSE(RootKeyFromValue(0));
}

TEST_F(RegistryTest, KeyExists) {
  Key.CreateSubkey(L"Child");
  EXPECT_TRUE(RegistryKeyExists(HKCU, Key.Sub(L"Child")));
  EXPECT_TRUE(RegistryKeyExists(HKCU, L"\\" + Key.Sub(L"Child")));  // leading backslash means "from the root"
  EXPECT_FALSE(RegistryKeyExists(HKCU, Key.Sub(L"Missing")));
}

TEST_F(RegistryTest, KeyNamesInIndexOrderAndEmptyForMissingKey) {
  Key.CreateSubkey(L"Alpha");
  Key.CreateSubkey(L"beta");
  Key.CreateSubkey(L"Gamma\\Deeper");
  // Only direct children are listed, so Gamma\Deeper shows as Gamma alone.
  EXPECT_EQ(RegistryGetKeyNames(HKCU, Key.Path()), (std::vector<std::wstring>{L"Alpha", L"beta", L"Gamma"}));
  // A missing key gives an empty list rather than an error.
  EXPECT_TRUE(RegistryGetKeyNames(HKCU, Key.Sub(L"Missing")).empty());
}

TEST_F(RegistryTest, ValueNamesListTheDefaultValueAsEmptyNameOnlyWhenSet) {
  Key.SetString(L"", L"Named", L"x");
  EXPECT_EQ(RegistryGetValueNames(HKCU, Key.Path()), (std::vector<std::wstring>{L"Named"}));
  Key.SetString(L"", L"", L"default");
  // Where the default value falls among the names is not fixed, so the names are sorted before the
  // comparison.
  auto names = RegistryGetValueNames(HKCU, Key.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"Named"}));
  EXPECT_TRUE(RegistryGetValueNames(HKCU, Key.Sub(L"Missing")).empty());
}

TEST_F(RegistryTest, ValueNamesLongerThanAPath) {
  // A 1000-character name is well beyond MAX_PATH (260), so a reader sized for a path would not
  // hold it.
  const std::wstring longName(1000, L'n');
  Key.SetString(L"", longName, L"x");
  EXPECT_EQ(RegistryGetValueNames(HKCU, Key.Path()), (std::vector<std::wstring>{longName}));
}

TEST_F(RegistryTest, ReadStringResults) {
  const DWORD number = 7;
  const wchar_t embeddedNull[] = L"ab\0cd";
  const wchar_t unterminated[] = {L'a', L'b', L'c'};
  const char oddBytes[] = {'a', 0, 'b'};
  const wchar_t multi[] = L"one\0two\0";
  Key.SetString(L"", L"Sz", L"C:\\Tools\\app.exe");
  Key.SetString(L"", L"Expand", L"%SystemRoot%\\x.dll", REG_EXPAND_SZ);
  // sizeof counts the array's closing null, so six wide characters are stored: a, b, null, c, d,
  // null.
  Key.SetValue(L"", L"EmbeddedNull", REG_SZ, embeddedNull, sizeof embeddedNull);
  // Three wide characters with no null anywhere.
  Key.SetValue(L"", L"Unterminated", REG_SZ, unterminated, sizeof unterminated);
  // Three bytes, which is not a whole number of wide characters.
  Key.SetValue(L"", L"OddBytes", REG_SZ, oddBytes, sizeof oddBytes);
  // REG_SZ with zero bytes of data.
  Key.SetValue(L"", L"Empty", REG_SZ, nullptr, 0);
  Key.SetValue(L"", L"Dword", REG_DWORD, &number, sizeof number);
  Key.SetValue(L"", L"Multi", REG_MULTI_SZ, multi, sizeof multi);
  Key.SetString(L"", L"", L"default text");

  struct TCase {
    const wchar_t* Name;
    std::optional<std::wstring> Expected;
  };
  // Reading stops at the first null and keeps data that has no null. A trailing odd byte is
  // dropped, so OddBytes gives just a. REG_SZ and REG_EXPAND_SZ come back as stored, and every
  // other type gives no result.
  const TCase cases[] = {
      {L"Sz", L"C:\\Tools\\app.exe"},
      {L"Expand", L"%SystemRoot%\\x.dll"},  // not expanded
      {L"EmbeddedNull", L"ab"},
      {L"Unterminated", L"abc"},
      {L"OddBytes", L"a"},
      {L"Empty", L""},
      {L"Missing", L""},  // a missing value in an existing key is a success
      {L"", L"default text"},
      {L"Dword", std::nullopt},
      {L"Multi", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto text = RegistryReadString(HKCU, Key.Path(), c.Name);
    // The streamed length identifies the failing row even for the default value, whose name is
    // empty.
    EXPECT_EQ(text, c.Expected) << std::wstring(c.Name).size();
  }
  // A missing value is a success, but a missing key is a failure.
  EXPECT_EQ(RegistryReadString(HKCU, Key.Sub(L"Missing"), L"Sz"), std::nullopt);
}

TEST_F(RegistryTest, ReadStringLongerThanAnyBuffer) {
  // 100000 characters force the reader to grow its buffer beyond any fixed first size.
  const std::wstring big(100000, L'x');
  Key.SetString(L"", L"Big", big);
  EXPECT_EQ(RegistryReadString(HKCU, Key.Path(), L"Big"), big);
}

TEST_F(RegistryTest, ValueExists) {
  Key.SetString(L"", L"Named", L"");
  EXPECT_TRUE(RegistryValueExists(HKCU, Key.Path(), L"Named"));
  EXPECT_FALSE(RegistryValueExists(HKCU, Key.Path(), L"Other"));
  EXPECT_FALSE(RegistryValueExists(HKCU, Key.Path(), L""));  // default value not set
  Key.SetString(L"", L"", L"set");
  EXPECT_TRUE(RegistryValueExists(HKCU, Key.Path(), L""));
  EXPECT_FALSE(RegistryValueExists(HKCU, Key.Sub(L"Missing"), L"Named"));
}

TEST_F(RegistryTest, ValueTypeCodes) {
  const DWORD number = 1;
  const unsigned long long quad = 1;
  const BYTE bytes[] = {1, 2};
  const wchar_t multi[] = L"a\0";
  Key.SetString(L"", L"Sz", L"x");
  Key.SetString(L"", L"Expand", L"x", REG_EXPAND_SZ);
  Key.SetValue(L"", L"Binary", REG_BINARY, bytes, sizeof bytes);
  Key.SetValue(L"", L"Dword", REG_DWORD, &number, sizeof number);
  Key.SetValue(L"", L"Multi", REG_MULTI_SZ, multi, sizeof multi);
  Key.SetValue(L"", L"Qword", REG_QWORD, &quad, sizeof quad);
  Key.SetValue(L"", L"None", REG_NONE, nullptr, 0);
  // The codes are the REG_ constants for the four kinds the wrapper reports: REG_SZ 1,
  // REG_EXPAND_SZ 2, REG_BINARY 3 and REG_DWORD 4. Multi-strings, QWORDs, REG_NONE and missing
  // values all report 0.
  const std::pair<const wchar_t*, DWORD> cases[] = {
      {L"Sz", 1},    {L"Expand", 2}, {L"Binary", 3}, {L"Dword", 4},
      {L"Multi", 0}, {L"Qword", 0},  {L"None", 0},   {L"Missing", 0},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(RegistryGetValueType(HKCU, Key.Path(), name), code);
  // A missing key also reports 0.
  EXPECT_EQ(RegistryGetValueType(HKCU, Key.Sub(L"Missing"), L"Sz"), 0u);
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
  Key.SetString(L"Doomed", L"v", L"x");
  Key.SetString(L"Doomed\\A\\B\\C", L"", L"x");
  Key.CreateSubkey(L"Doomed\\A\\Sibling");
  Key.CreateSubkey(L"Doomed\\Z");
  Key.CreateSubkey(L"Kept");
  // The delete must reach nested subkeys, values and siblings under Doomed, while the neighbouring
  // key Kept survives.
  EXPECT_TRUE(RegistryDeleteKey(HKCU, Key.Sub(L"Doomed")));
  EXPECT_FALSE(Key.Exists(L"Doomed"));
  EXPECT_TRUE(Key.Exists(L"Kept"));
  EXPECT_FALSE(RegistryDeleteKey(HKCU, Key.Sub(L"Doomed")));  // already gone
}

TEST_F(RegistryTest, DeleteKeyOfAVeryDeepTree) {
  std::wstring path = L"Deep";
  // Nests the key 400 levels deep, about 800 characters of path, to check that deletion copes with
  // depth.
  for (int level = 0; level < 400; ++level) path += L"\\d";
  Key.CreateSubkey(path);
  EXPECT_TRUE(RegistryDeleteKey(HKCU, Key.Sub(L"Deep")));
  EXPECT_FALSE(Key.Exists(L"Deep"));
}

TEST_F(RegistryTest, DeleteKeyWithoutRightsReportsFalseAndKeepsWhatItMayNotDelete) {
  Key.CreateSubkey(L"Parent\\Protected\\Inner");
  Key.CreateSubkey(L"Parent\\Unreadable");
  Key.CreateSubkey(L"Parent\\Free");
  // Protected cannot be deleted, and Unreadable cannot be listed or opened to write, so its
  // subtree cannot be walked.
  Key.DenyEveryone(L"Parent\\Protected", DELETE);
  Key.DenyEveryone(L"Parent\\Unreadable", KEY_READ | KEY_WRITE);
  bool deleted = true;
  // A refused subtree neither throws nor stops the walk. The sibling Free is still deleted, and
  // the false result reports that part of the tree stayed.
  EXPECT_NO_THROW(deleted = RegistryDeleteKey(HKCU, Key.Sub(L"Parent")));
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(Key.Exists(L"Parent\\Protected"));
  EXPECT_TRUE(Key.Exists(L"Parent\\Unreadable"));
  EXPECT_FALSE(Key.Exists(L"Parent\\Free"));
  // The rights are given back so that the remaining keys are no longer locked.
  Key.AllowEveryone(L"Parent\\Protected");
  Key.AllowEveryone(L"Parent\\Unreadable");
}

TEST_F(RegistryTest, CreateKeyMakesMissingParents) {
  RegistryCreateKey(HKCU, Key.Sub(L"A\\B\\C"));
  EXPECT_TRUE(Key.Exists(L"A\\B\\C"));
  EXPECT_NO_THROW(RegistryCreateKey(HKCU, Key.Sub(L"A\\B\\C")));  // existing key is fine
}

TEST_F(RegistryTest, CreateKeyFailureRaisesWithCodeAndKey) {
  // Key names are at most 255 characters long.
  const std::wstring tooLong = Key.Sub(std::wstring(300, L'k'));
  // A 300-character component is over that limit, so the create fails.
  try {
    RegistryCreateKey(HKCU, tooLong);
    ADD_FAILURE() << "no error raised";
  } catch (const ERegistryError& error) {
    EXPECT_NE(error.Code(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(error.Operation(), L"RegCreateKeyExW");
    // The error carries the Win32 code, the API name and the full key path prefixed with the
    // root's name.
    EXPECT_EQ(error.Object(), L"HKEY_CURRENT_USER\\" + tooLong);
  }
}

TEST_F(RegistryTest, DeleteValue) {
  Key.SetString(L"", L"Gone", L"x");
  Key.SetString(L"", L"Stays", L"x");
  // This wrapper returns the Win32 code rather than a bool. Deleting a second time, or deleting
  // from a missing key, gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegistryDeleteValue(HKCU, Key.Path(), L"Gone"), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryValueExists(HKCU, Key.Path(), L"Gone"));
  EXPECT_TRUE(RegistryValueExists(HKCU, Key.Path(), L"Stays"));
  EXPECT_EQ(RegistryDeleteValue(HKCU, Key.Path(), L"Gone"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryDeleteValue(HKCU, Key.Sub(L"Missing"), L"Stays"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, WritesStoreTheirTypesAndData) {
  const BYTE bytes[] = {0, 1, 2, 0xFF};
  EXPECT_TRUE(RegistryWriteString(HKCU, Key.Path(), L"Sz", L"C:\\a b\\c.exe"));
  EXPECT_TRUE(RegistryWriteExpandString(HKCU, Key.Path(), L"Expand", L"%TEMP%\\x"));
  EXPECT_TRUE(RegistryWriteInteger(HKCU, Key.Path(), L"Dword", -2));
  EXPECT_TRUE(RegistryWriteBinary(HKCU, Key.Path(), L"Binary", bytes));
  EXPECT_TRUE(RegistryWriteString(HKCU, Key.Path(), L"", L"default"));

  // Reads the type and bytes straight through RegGetValueW, bypassing the wrappers. RRF_NOEXPAND
  // keeps REG_EXPAND_SZ text unexpanded. The vector is cut down to the size actually returned.
  auto raw = [&](const wchar_t* name, DWORD& type) {
    std::vector<BYTE> data(256);
    DWORD size = static_cast<DWORD>(data.size());
    EXPECT_EQ(::RegGetValueW(HKEY_CURRENT_USER, Key.Path().c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(),
                             &size),
              ERROR_SUCCESS);
    data.resize(size);
    return data;
  };
  DWORD type = 0;
  auto data = raw(L"Sz", type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"C:\\a b\\c.exe");
  // The stored size includes the terminating null: 12 characters plus the null make 13, and at two
  // bytes each that is 26 bytes.
  EXPECT_EQ(data.size(), sizeof(L"C:\\a b\\c.exe"));
  data = raw(L"Expand", type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"%TEMP%\\x");
  data = raw(L"Dword", type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // An integer is stored as a 4-byte REG_DWORD, and -2 reads back through int32_t as the same
  // signed value.
  ASSERT_EQ(data.size(), 4u);
  int32_t number = 0;
  std::memcpy(&number, data.data(), 4);
  EXPECT_EQ(number, -2);
  data = raw(L"Binary", type);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(data, std::vector<BYTE>(std::begin(bytes), std::end(bytes)));
  EXPECT_EQ(RegistryReadString(HKCU, Key.Path(), L""), L"default");
}

TEST_F(RegistryTest, WritesIntoAMissingKeyDoNothing) {
  // Writes only open an existing key and never create one, so both fail and leave no key behind.
  EXPECT_FALSE(RegistryWriteString(HKCU, Key.Sub(L"Missing"), L"v", L"x"));
  EXPECT_FALSE(RegistryWriteInteger(HKCU, Key.Sub(L"Missing"), L"v", 1));
  EXPECT_FALSE(Key.Exists(L"Missing"));
}

TEST_F(RegistryTest, CanChangeKeySecurity) {
  Key.CreateSubkey(L"Open");
  EXPECT_TRUE(CanChangeKeySecurity(HKCU, Key.Sub(L"Open")));
  // A missing key reports that its security cannot be changed.
  EXPECT_FALSE(CanChangeKeySecurity(HKCU, Key.Sub(L"Missing")));
}

// The tests run on 64-bit Windows (Wine's 64-bit prefix): the 32-bit build is
// a WOW64 process there and its other view is the 64-bit one.
TEST(Win64Test, OnlyThe32BitBuildRunsUnderWow64AndEachBuildsOtherViewIsTheOtherBitness) {
  constexpr bool build32 = sizeof(void*) == 4;
  // IsWow64 and IsWow64Result must agree. Only the 32-bit build runs under WOW64 on 64-bit
  // Windows.
  EXPECT_EQ(IsWow64(), build32);
  EXPECT_EQ(IsWow64Result(), build32);
  EXPECT_EQ(OtherRegistryView(), TRegistryView(build32 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY));
  // With the view flag at 0, ViewBitness gives the process's own bitness.
  EXPECT_EQ(ViewBitness(0), build32 ? 32 : 64);
}

// HKLM\Software is split into the two views on 64-bit Windows; the 32-bit one
// lives under Wow6432Node. A process's own view is that of its bitness.
class RegistryViewTest : public ::testing::Test {
protected:
  void TearDown() override { SetRegistryViewFlag(0); }
  // A test key in the 32-bit view of HKLM. Its Sub paths begin with Software\, which the
  // Wow6432Node check below replaces.
  TTestKey Key32{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY};
  const TRootKey HKLM = TRootKey::LocalMachine;
  static constexpr bool Build32 = sizeof(void*) == 4;
  const TRegistryView View64{KEY_WOW64_64KEY};
  const TRegistryView View32{KEY_WOW64_32KEY};
};

TEST_F(RegistryViewTest, AKeyOfThe32BitViewIsSeenOnlyThroughThatView) {
  Key32.SetString(L"Only32", L"v", L"x");
  const std::wstring path = Key32.Sub(L"Only32");
  EXPECT_FALSE(RegistryKeyExists(HKLM, path, View64));
  EXPECT_TRUE(
      RegistryKeyExists(HKLM, L"Software\\Wow6432Node\\" + path.substr(std::wstring(L"Software\\").size()), View64));
  EXPECT_EQ(RegistryKeyExists(HKLM, path), Build32);  // the flag at 0: the process's own view
  // Setting the flag sends every call made without an explicit view into the 32-bit view.
  SetRegistryViewFlag(KEY_WOW64_32KEY);
  EXPECT_TRUE(RegistryKeyExists(HKLM, path));
  EXPECT_EQ(RegistryReadString(HKLM, path, L"v"), L"x");
  EXPECT_EQ(RegistryGetValueNames(HKLM, path), std::vector<std::wstring>{L"v"});
  // An explicit view wins over the flag, both ways.
  EXPECT_FALSE(RegistryKeyExists(HKLM, path, View64));
  SetRegistryViewFlag(KEY_WOW64_64KEY);
  // With the flag at the 64-bit view, plain calls miss the key while an explicit 32-bit view still
  // finds it.
  EXPECT_FALSE(RegistryKeyExists(HKLM, path));
  EXPECT_TRUE(RegistryKeyExists(HKLM, path, View32));
}

TEST_F(RegistryViewTest, OperationsInOneViewLeaveTheSamePathInTheOtherAlone) {
  // The path of this 64-bit-view key is reused as the same relative path in both views.
  TTestKey key64{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY};
  // The same relative path in both views; the process's own view is one of them.
  const std::wstring path = key64.Path();
  const TRegistryView own = Build32 ? View32 : View64;
  const TRegistryView other = Build32 ? View64 : View32;
  const std::wstring ownText = Build32 ? L"32" : L"64", otherText = Build32 ? L"64" : L"32";
  // The other view is created explicitly and the own view through the flag at 0, so the two calls
  // make separate keys.
  RegistryCreateKey(HKLM, path + L"\\Twin", other);
  RegistryCreateKey(HKLM, path + L"\\Twin");
  EXPECT_TRUE(RegistryWriteString(HKLM, path + L"\\Twin", L"which", otherText, other));
  EXPECT_TRUE(RegistryWriteString(HKLM, path + L"\\Twin", L"which", ownText));
  EXPECT_EQ(RegistryReadString(HKLM, path + L"\\Twin", L"which", other), otherText);
  EXPECT_EQ(RegistryReadString(HKLM, path + L"\\Twin", L"which", own), ownText);

  // Deleting the other view's Twin leaves the own view's key and its value in place.
  EXPECT_TRUE(RegistryDeleteKey(HKLM, path + L"\\Twin", other));
  EXPECT_FALSE(RegistryKeyExists(HKLM, path + L"\\Twin", other));
  EXPECT_EQ(RegistryReadString(HKLM, path + L"\\Twin", L"which"), ownText);
  // The copy of the path in the 32-bit view is not this key's own, so it is deleted here.
  RegistryDeleteKey(HKLM, path, View32);
}

}  // namespace

// RegistryValueText turns a type and raw bytes into text. Strings read as UTF-16 up to the first
// null, and this binary data also reads as text. DWORD and QWORD print as little-endian decimals.
// REG_MULTI_SZ, and a number with the wrong byte count, show as spaced hex bytes.
TEST(RegistryValueTextTest, ValuesOfEveryKindReadAsText) {
  const auto bytes = [](std::initializer_list<BYTE> list) { return std::vector<BYTE>(list); };
  const struct {
    DWORD Type;
    std::vector<BYTE> Data;
    const wchar_t* Text;
  } cases[] = {
      {REG_SZ, bytes({'a', 0, 'b', 0, 0, 0}), L"ab"},
      {REG_SZ, bytes({'a', 0, 'b', 0}), L"ab"},  // no terminating null: nothing is cut
      {REG_EXPAND_SZ, bytes({'%', 0, 'x', 0, '%', 0, 0, 0}), L"%x%"},
      {REG_BINARY, bytes({'a', 0, 0, 0}), L"a"},
      {REG_DWORD, bytes({5, 0, 0, 0}), L"5"},
      {REG_MULTI_SZ, bytes({'a', 0, 0, 0, 0, 0}), L"61 00 00 00 00 00"},
      {REG_QWORD, bytes({1, 2, 3, 4, 5, 6, 7, 8}), L"578437695752307201"},
      {REG_DWORD, bytes({1, 2, 3}), L"01 02 03"},  // a number of the wrong size shows its bytes
  };
  // For the QWORD row, the bytes 1 to 8 read little-endian as 0x0807060504030201, which is
  // 578437695752307201.
  for (const auto& entry : cases) EXPECT_EQ(RegistryValueText({entry.Type, entry.Data}), entry.Text) << entry.Type;
}

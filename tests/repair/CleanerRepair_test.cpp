/*
 * Tests the registry cleaner's repair and undo. Value and key findings are backed up into a store
 * folder: a backups.ini record per finding, plus data files under backuped\<code>. The finding is
 * then deleted, and RestoreCleanerRecord later puts it back from the record's index. The cases
 * cover when a record is kept and the 32/64-bit views. They also cover untrusted and NUL-bearing
 * names, volatile keys, class names, access lists and registry links. The rest cover damaged
 * records, failures part-way through a batch, and which findings a group repairs.
 */
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"
#include "repair/ListScanProduct.h"
#include "repair/RecordRestore.h"
#include "repair/KeyTreeBackup.h"
#include "repair/KeyAccessList.h"
#include "repair/KeyOpening.h"
#include "repair/HiveFiles.h"
#include "common/TextCodec.h"

#include "support/RegistryExport.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>

namespace {

// Short names for the roots the products take; the test helpers take raw HKEY handles instead.
const TRootKey HKLM = TRootKey::LocalMachine;
const TRootKey HKCU = TRootKey::CurrentUser;

// Reads the saved value data of the record folder named by code, e.g. "0" for the store's first
// record.
std::string ValueFile(const TTempFolder& store, const std::wstring& code) {
  return store.ReadFile(L"backuped\\" + code + L"\\backuped_value.dat");
}

// Restores every record of the store, oldest first.
void RestoreAll(const TTempFolder& store) {
  // The section count is read once; a restore leaves its record in place (the key test checks
  // that), so the indexes stay valid through the loop.
  TBackupsManager manager(store.Path());
  for (int32_t index = 0; index < static_cast<int32_t>(manager.Sections().size()); ++index)
    RestoreCleanerRecord(manager, index);
}

// A problem whose delete ends as it is told, to show which records a group keeps.
class TToldProblem : public TCleanerRegistryProduct {
public:
  // The callback is kept and called on each Delete, so every case decides the deletion's outcome
  // itself.
  explicit TToldProblem(std::function<TDeletion()> deletion)
      : TCleanerRegistryProduct(HKCU, L"Software\\Told", 0), FDeletion(std::move(deletion)) {}
  std::wstring GetDescription() const override { return L"told"; }
  std::wstring TypeName() const override { return L"TCleanerRegValueProduct"; }
  TFindingFields Fields() const override { return RegistryFields("value", L"told"); }
  TExpected<TBackupResult> Backup(TBackupsManager& manager) override {
    // Writes a record before any deletion and always reports it recorded, so only the deletion's
    // outcome decides whether the record survives.
    StartRecord(manager, RootKey, Key, View);
    return TBackupResult::Recorded;
  }
  TDeletion Delete(TAccessListJournal&) override { return FDeletion(); }
  // Nothing is restored in these cases, so the restore does nothing.
  void RestoreBackup(const TBackupsManager&, int32_t, const std::wstring&, bool) override {}

private:
  std::function<TDeletion()> FDeletion;
};

// A record stays while what it holds may be needed back: after a deletion,
// and after one that stopped part-way or raised; a deletion that found it
// gone or deleted nothing leaves no record.
TEST(CleanerRepairTest, ARecordStaysExactlyWhileSomethingItHoldsWasDeleted) {
  // One row per deletion outcome: whether the repair counts as done and whether the record must
  // remain in the store.
  const struct {
    const char* Name;
    std::function<TDeletion()> Delete;
    bool Repaired;
    bool RecordKept;
  } cases[] = {
      {"deleted", [] { return TDeletion(TDeleteResult::Deleted); }, true, true},
      {"already gone", [] { return TDeletion(TDeleteResult::AlreadyGone); }, true, false},
      {"nothing deleted", [] { return TDeletion(EUserError(L"it changed")); }, false, false},
      {"part-way", [] { return TDeletion(EPartlyDeleted(L"a subkey stayed")); }, false, true},
      {"raised", []() -> TDeletion { throw EUserError(L"it raised"); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder store;
    {
      TBackupsManager manager(store.Path());
      TToldProblem problem(c.Delete);
      // The runner returns one outcome per problem it was given; with a single problem, front() is
      // that problem's outcome.
      const TRepairOutcome outcome = RepairWithBackups({&problem}, manager).front();
      EXPECT_EQ(static_cast<bool>(outcome), c.Repaired);
      // A failed repair must carry a reason, and a successful one must carry none.
      EXPECT_EQ(outcome.Why().empty(), c.Repaired) << Shown(outcome.Why());
    }
    // The inner scope has already ended the writing manager, so this read-only open sees the store
    // as left. A deletion that raised counts like a part-way one and keeps its record.
    EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), c.RecordKept ? 1u : 0u);
  }
}

TEST(CleanerRepairTest, AKeyIsDeletedAndRestoredWithItsSubtreeInItsOwnView) {
  TTempFolder store;
  // The key lives in the 32-bit view; its twin at the same path in the 64-bit view must come
  // through untouched.
  TTestKey key32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
  TTestKey twin64(HKEY_LOCAL_MACHINE, key32.Path(), KEY_WOW64_64KEY);  // same path, the other view: sound
  key32.SetString(L"Vendor", L"Name", L"thirty-two");
  key32.SetString(L"Vendor\\Sub\\Deep", L"", L"deep default");
  const DWORD number = 42;
  key32.SetValue(L"Vendor\\Sub", L"Count", REG_DWORD, &number, sizeof number);
  twin64.SetString(L"Vendor", L"Name", L"sixty-four");
  // The export taken before the repair lets the restore be compared text for text, including the
  // deep default value and the DWORD.
  const std::wstring before = ExportTree(HKEY_LOCAL_MACHINE, key32.Path(), KEY_WOW64_32KEY);

  TCleanerRegKeyProduct problem(HKLM, key32.Sub(L"Vendor"), KEY_WOW64_32KEY);
  {
    TBackupsManager manager(store.Path());
    const TRepairOutcome outcome = problem.Fix(manager);
    ASSERT_TRUE(outcome) << outcome.Why();
  }
  EXPECT_FALSE(key32.Exists(L"Vendor"));
  // The same path in the other view still holds its own data, so the delete stayed in its view.
  EXPECT_EQ(RegistryReadString(HKLM, twin64.Sub(L"Vendor"), L"Name", TRegistryView{KEY_WOW64_64KEY}), L"sixty-four");

  const TBackupsManager saved(store.Path(), TStoreAccess::Read);
  ASSERT_EQ(saved.Sections().size(), 1u);
  EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TCleanerRegKeyProduct");
  EXPECT_EQ(saved.ReadRecordString(0, L"Key"), key32.Sub(L"Vendor"));
  EXPECT_EQ(saved.ReadRecordInteger(0, L"RootKey"), -2147483646);
  // The record keeps the view the key was found in, so the restore can reopen it there.
  EXPECT_EQ(saved.ReadRecordInteger(0, L"View"), KEY_WOW64_32KEY);

  RestoreAll(store);
  EXPECT_EQ(ExportTree(HKEY_LOCAL_MACHINE, key32.Path(), KEY_WOW64_32KEY), before);
  EXPECT_EQ(RegistryReadString(HKLM, twin64.Sub(L"Vendor"), L"Name", TRegistryView{KEY_WOW64_64KEY}), L"sixty-four");
  // Restoring does not consume the record.
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 1u);  // the record stays
}

TEST(CleanerRepairTest, AStringValueBackupHoldsTypeSizeAndText) {
  TTempFolder store;
  TTestKey key;
  // The value's name and data are the same text; the product targets the value by its name.
  key.SetString(L"", L"C:\\Old\\tool.exe", L"C:\\Old\\tool.exe");
  TCleanerRegValueProduct problem(HKCU, key.Path(), L"C:\\Old\\tool.exe", 0);
  {
    TBackupsManager manager(store.Path());
    ASSERT_TRUE(problem.Fix(manager));
  }
  EXPECT_FALSE(RegistryValueExists(HKCU, key.Path(), L"C:\\Old\\tool.exe"));
  const std::string file = ValueFile(store, L"0");
  // The data is "C:\Old\tool.exe": 15 wide characters plus the terminator is 16, so 32 bytes
  // follow the 8-byte header of type and size.
  ASSERT_EQ(file.size(), 8u + 32u);
  uint32_t type = 0, size = 0;
  std::memcpy(&type, file.data(), 4);
  std::memcpy(&size, file.data() + 4, 4);
  // REG_SZ is type 1; the header keeps the value's type as the registry gave it.
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(std::memcmp(file.data() + 8, L"C:\\Old\\tool.exe", 32), 0);
  const TBackupsManager saved(store.Path(), TStoreAccess::Read);
  EXPECT_EQ(saved.ReadRecordString(0, L"Value"), L"C:\\Old\\tool.exe");
  EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TCleanerRegValueProduct");
  // The record names its view, whichever build wrote it.
  EXPECT_EQ(saved.ReadRecordInteger(0, L"View"), sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
}

TEST(CleanerRepairTest, EveryValueTypeSurvivesRepairAndRestore) {
  TTempFolder store;
  TTestKey key;
  // The array's own terminator follows the second string's NUL, so sizeof gives 5 wide characters,
  // 10 bytes, ending in the double NUL.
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
  // The last two rows hold no data at all and an arbitrary type number; both must come back as
  // they were.
  const TCase cases[] = {
      {L"C:\\gone\\multi.dll", REG_MULTI_SZ, multi, sizeof multi},
      {L"C:\\gone\\dword.dll", REG_DWORD, &dword, sizeof dword},
      {L"C:\\gone\\expand.dll", REG_EXPAND_SZ, expand, sizeof expand},
      {L"C:\\gone\\qword.dll", REG_QWORD, &qword, sizeof qword},
      {L"C:\\gone\\binary.dll", REG_BINARY, binary, sizeof binary},
      {L"C:\\gone\\none.dll", REG_NONE, nullptr, 0},
      {L"C:\\gone\\odd.dll", 0x12345678, binary, 3},
  };
  TListScanProduct group(store.Path());
  for (const auto& c : cases) {
    key.SetValue(L"", c.Name, c.Type, c.Data, c.Size);
    // Every value is its own finding in one group, so all seven are backed up and deleted in one
    // repair.
    group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), c.Name, 0));
  }
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 7 problems");
  EXPECT_EQ(group.WholeKeyRemoved(), L"");  // the question before a repair counts its findings instead
  ASSERT_TRUE(group.Fix());
  // Every value is gone, so none of the seven was left over.
  EXPECT_TRUE(RegistryGetValueNames(HKCU, key.Path()).empty());
  RestoreAll(store);
  // The restore brings back the types, sizes and bytes, so the export matches exactly.
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
}

// Names are untrusted text: whatever a key path or value name holds comes back exactly,
// and nothing in it can reach another record or key.
TEST(CleanerRepairTest, AnyNameComesBackExactly) {
  // "C:\Gone\" is 8 characters and ".exe" is 4, so 16383 - 12 filler characters bring the whole
  // name to 16383.
  const std::wstring longName = L"C:\\Gone\\" + std::wstring(16383 - 12, L'n') + L".exe";
  ASSERT_EQ(longName.size(), 16383u);
  // The names hold non-Latin text, blanks at either end, and a line break followed by record-like
  // text aimed at Software\Victim. They also hold ini punctuation, a lone surrogate, a character
  // beyond the basic plane, the empty default name and the long name.
  const std::wstring valueNames[] = {
      L"C:\\Gone\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u0430\\x.exe",
      L" C:\\Gone\\lead.exe",
      L"C:\\Gone\\trail.exe ",
      L"C:\\Gone\\x.exe\r\nLastCode=0\r\n[0]\r\nKey=Software\\Victim",
      L"C:\\Gone\\a=b[c]%41;.exe",
      std::wstring(L"C:\\Gone\\lone") + wchar_t(0xD800) + L".exe",
      L"C:\\Gone\\\U0001F600\\x.exe",
      L"",
      longName,
  };
  // The key names likewise hold non-Latin text, blanks at the ends and ini punctuation.
  const std::wstring keyNames[] = {L"App\u03a9mega", L" blank ends ", L"a=b;[c]", L"\u6587\u5b57"};
  TTempFolder store;
  TTestKey key;
  // The key named inside the injected value name; it must not change through any record.
  TTestKey victim(HKEY_CURRENT_USER, L"Software\\Victim", 0);
  for (const auto& name : valueNames) key.SetString(L"Values", name, L"data of " + name);
  // Each key gets an inner key and a value, both named after it, so the whole subtree carries the
  // odd text.
  for (const auto& name : keyNames) key.SetString(L"Keys\\" + name + L"\\Inner " + name, name, name);
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
  const std::wstring victimBefore = ExportTree(HKEY_CURRENT_USER, victim.Path());

  TListScanProduct group(store.Path());
  for (const auto& name : valueNames)
    group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Sub(L"Values"), name, 0));
  for (const auto& name : keyNames)
    group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Keys\\" + name), 0));
  // On failure the first finding's reason is shown.
  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0);
  EXPECT_TRUE(RegistryGetValueNames(HKCU, key.Sub(L"Values")).empty());
  EXPECT_TRUE(RegistryGetKeyNames(HKCU, key.Sub(L"Keys")).empty());

  // Each finding gets its own record.
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(),
            std::size(valueNames) + std::size(keyNames));
  RestoreAll(store);
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  // The record-like text inside a name reached no other key.
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, victim.Path()), victimBefore);
}

// Names with a NUL, as the native calls make them to hide start-up entries:
// each is repaired and restored as itself, and the value or key named by the
// part before the NUL is never touched.
TEST(CleanerRepairTest, NamesWithANulAreRepairedAndRestoredExactly) {
  using namespace std::string_literals;
  // The s suffix makes a std::wstring that keeps the embedded NUL; a plain literal would stop at
  // it.
  const std::wstring hiddenValue = L"Run\0C:\\Gone\\x.exe"s, hiddenKey = L"Sub\0hidden"s;
  TTempFolder store;
  TTestKey key;
  // Ordinary entries named like the part before the NUL, which the repair must leave alone.
  key.SetString(L"", L"Run", L"the shortened name's own");
  key.SetString(L"Sub", L"Own", L"the shortened key's own");
  const auto put = [&](HKEY target, const std::wstring& name, const std::wstring& data) {
    // The size counts the terminator, in bytes.
    ASSERT_EQ(SetValueOf(target, name, REG_SZ, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  };
  {
    // The NUL-bearing names are made through an open handle in this block; every handle closes
    // before the repair runs.
    const auto top = TRegistryKey::Open(HKCU, key.Path(), KEY_ALL_ACCESS);
    ASSERT_TRUE(top);
    put(top->Handle(), hiddenValue, L"C:\\Gone\\x.exe");
    HKEY made = nullptr, child = nullptr;
    ASSERT_EQ(CreateSubkeyOf(top->Handle(), hiddenKey, L"", false, KEY_ALL_ACCESS, made), ERROR_SUCCESS);
    // The handles are held so that each one closes when the block ends.
    const TKeyHandle hidden(made);
    put(made, L"Inner\0value"s, L"inner data");
    ASSERT_EQ(CreateSubkeyOf(made, L"Child\0too"s, L"", false, KEY_ALL_ACCESS, child), ERROR_SUCCESS);
    const TKeyHandle hiddenChild(child);
    put(child, L"Deep", L"deep data");
  }
  // The registry lists them whole.
  const auto valueNames = RegistryGetValueNames(HKCU, key.Path());
  // Exactly one listed name equals the whole NUL-bearing value name, so the registry does not cut
  // it at the NUL.
  ASSERT_EQ(std::count(valueNames.begin(), valueNames.end(), hiddenValue), 1);
  const auto keyNames = RegistryGetKeyNames(HKCU, key.Path());
  ASSERT_EQ(std::count(keyNames.begin(), keyNames.end(), hiddenKey), 1);
  // A snapshot of the whole tree, so NUL-bearing names can be compared where a text export could
  // not show them.
  const auto snapshot = [&] { return ReadKeyTree(HKCU, key.Path(), 0); };
  const TKeyTree before = snapshot();

  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), hiddenValue, 0));
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(hiddenKey), 0));
  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0) << " / " << group.WhyLeft(1);
  // Only the NUL-bearing entries went; the shortened names remain, still holding their own data.
  EXPECT_EQ(RegistryGetValueNames(HKCU, key.Path()), std::vector<std::wstring>{L"Run"});
  EXPECT_EQ(RegistryGetKeyNames(HKCU, key.Path()), std::vector<std::wstring>{L"Sub"});
  EXPECT_EQ(RegistryReadString(HKCU, key.Path(), L"Run"), L"the shortened name's own");
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Sub"), L"Own"), L"the shortened key's own");

  RestoreAll(store);
  const TKeyTree after = snapshot();
  // Checking both directions and the sizes shows the restored tree is neither missing nor adding
  // anything.
  EXPECT_EQ(FindMissingPart(before, after, false), std::nullopt);
  EXPECT_EQ(FindMissingPart(after, before, false), std::nullopt);
  EXPECT_EQ(after.size(), before.size());
}

// Below a key that is not the last of its siblings, too: the hive's keys
// and the extra file's are made in one tree order.
TEST(CleanerRepairTest, AVolatileSubkeyComesBackVolatile) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Vendor", L"Stays", L"x");
  key.SetString(L"Vendor\\Early", L"Stays", L"x");
  key.SetString(L"Vendor\\Later", L"Stays", L"x");
  HKEY created = nullptr;
  // A writable array, since RegCreateKeyExW takes the class as a non-const string.
  wchar_t sessionClass[] = L"SessionClass";
  // A volatile key deep below Early, with a class name and a value.
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.Sub(L"Vendor\\Early\\Session").c_str(), 0, sessionClass,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(created, L"Live", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"now"), 8);
  ::RegCloseKey(created);
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());

  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Vendor"), 0));
  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0);
  EXPECT_FALSE(key.Exists(L"Vendor"));
  RestoreAll(store);
  // Tree order is kept, so the export, value included, matches.
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  // Still volatile: a lasting key cannot go below it.
  HKEY child = nullptr;
  // The registry refuses a non-volatile child of a volatile key, so this error shows Session came
  // back volatile.
  EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.Sub(L"Vendor\\Early\\Session\\Lasting").c_str(), 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_CHILD_MUST_BE_VOLATILE);
  // And with its class name, which the hive file leaves out with the key.
  const auto session = TRegistryKey::Open(HKCU, key.Sub(L"Vendor\\Early\\Session"), KEY_QUERY_VALUE);
  ASSERT_TRUE(session);
  // The class name is read back to check it was restored.
  EXPECT_EQ(session->Facts(L"Session").Value().Class, L"SessionClass");
}

// A class name is set only when a key is made: the restore makes each key with its own.
TEST(CleanerRepairTest, KeysComeBackWithTheirClassNames) {
  TTempFolder store;
  TTestKey key;
  // Plain has no class name, so it must come back with an empty one.
  const std::pair<const wchar_t*, const wchar_t*> classes[] = {
      {L"Vendor", L"VendorClass"}, {L"Vendor\\Sub", L"Sub class"}, {L"Vendor\\Plain", L""}};
  for (const auto& [path, className] : classes) {
    // A writable copy, since the call takes a non-const class string.
    std::wstring name = className;
    HKEY created = nullptr;
    // An empty class is passed as nullptr, so Plain is made with no class.
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.Sub(path).c_str(), 0, name.empty() ? nullptr : name.data(), 0,
                                KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(created, L"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"kept"), 10);
    ::RegCloseKey(created);
  }

  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Vendor"), 0));
  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0);
  EXPECT_FALSE(key.Exists(L"Vendor"));
  RestoreAll(store);
  for (const auto& [path, className] : classes) {
    const auto opened = TRegistryKey::Open(HKCU, key.Sub(path), KEY_READ);
    ASSERT_TRUE(opened) << WideToUtf8(path);
    // Each restored key must report the class name it was made with.
    const auto facts = opened->Facts(path);
    ASSERT_TRUE(facts) << WideToUtf8(facts.Why());
    EXPECT_EQ(facts->Class, className) << WideToUtf8(path);
  }
}

TEST(CleanerRepairTest, KeysComeBackWithTheirOwnAccessLists) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Guarded\\Inner", L"v", L"x");
  // Guarded's protected list denies Everyone delete and access-list changes, so the repair cannot
  // simply delete it.
  const std::wstring guarded = L"D:P(D;;SDWD;;;WD)(A;;KA;;;WD)";
  const std::wstring inner = L"D:P(A;;KR;;;WD)(A;;KA;;;BA)(A;;KA;;;SY)";
  SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded\\Inner"), inner);
  SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded"), guarded);
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
  // The export carries the access list text, so the later comparison covers the lists as well.
  ASSERT_NE(before.find(guarded), std::wstring::npos) << before;

  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Guarded"), 0));
  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0);
  EXPECT_FALSE(key.Exists(L"Guarded"));
  RestoreAll(store);
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  // The restored list still denies delete, so it is opened again here.
  key.AllowEveryone(L"Guarded");
}

TEST(CleanerRepairTest, AnExceptionInTheMiddleOfABatchLeavesNoKeyOpenAndEveryRemovedValueRecorded) {
  TTempFolder store;
  TTestKey key;
  // Six findings: enough that the repair runs in more than one batch.
  const int count = 6;
  // Every deletion needs its key opened to everyone first.
  const std::wstring refusing = L"D:P(D;;0x2;;;WD)(A;;KA;;;WD)";
  key.SetString(L"Probe", L"v", L"x");
  SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Probe"), refusing);
  // The probe shows the deny entry blocks a value delete.
  ASSERT_EQ(RegistryDeleteValue(HKCU, key.Sub(L"Probe"), L"v"), ERROR_ACCESS_DENIED);
  TListScanProduct group(store.Path());
  for (int i = 0; i < count; ++i) {
    const std::wstring name = L"K" + std::to_wstring(i);
    key.SetString(name, L"C:\\gone\\v.dll", name);
    SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(name), refusing);
    group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Sub(name), L"C:\\gone\\v.dll", 0));
  }
  int steps = 0;
  // With six findings the hook throws on its ninth call, after some deletions are done and before
  // the rest.
  group.OnBetweenProblems = [&] {
    if (++steps == count + 3) throw std::runtime_error("interrupted");  // in the last batch's deletions
  };
  EXPECT_THROW(group.Fix(), std::runtime_error);

  const TBackupsManager manager(store.Path(), TStoreAccess::Read);
  size_t gone = 0;
  for (int i = 0; i < count; ++i) {
    const std::wstring name = L"K" + std::to_wstring(i);
    // Each key's list is back to the refusing one, so no list was left widened when the exception
    // passed through.
    EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(name)),
              KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Probe")))
        << i;
    if (!RegistryValueExists(HKCU, key.Sub(name), L"C:\\gone\\v.dll")) ++gone;
  }
  // Some values were removed and some stayed, so the exception did come in the middle of the work.
  EXPECT_GT(gone, 0u);
  EXPECT_LT(gone, static_cast<size_t>(count));
  // Every removed value has its record.
  EXPECT_GE(manager.Sections().size(), gone);
}

// A tree that holds a registry link stays whole, and so does what the link
// leads to, also when the link's own list hides that it is one.
TEST(CleanerRepairTest, ATreeThatHoldsARegistryLinkStaysAndSoDoesWhatTheLinkLeadsTo) {
  // Runs once with a plain link and once with a link whose own list hides it.
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden);
    TTempFolder store;
    TTestKey key;
    key.SetString(L"Elsewhere", L"kept", L"must stay");
    key.SetString(L"Vendor", L"v", L"x");
    // The link sits inside the tree to be deleted and leads to Elsewhere, outside it.
    const TRegistryLink link(HKEY_CURRENT_USER, key.Sub(L"Vendor\\Link"),
                             KernelName(HKEY_CURRENT_USER, key.Sub(L"Elsewhere")));
    if (hidden) {
      // REG_OPTION_OPEN_LINK puts the deny-all list on the link key itself, not on the key it
      // leads to.
      SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Vendor\\Link"), L"D:P(D;;KA;;;WD)", 0, REG_OPTION_OPEN_LINK);
    } else {
      ASSERT_EQ(RegistryReadString(HKCU, key.Sub(L"Vendor\\Link"), L"kept"), L"must stay");  // the link leads there
    }
    TListScanProduct group(store.Path());
    group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Vendor"), 0));
    // The repair must refuse in both runs.
    EXPECT_FALSE(group.Fix());
    if (!hidden) {
      // Only the visible link can be named as the reason.
      EXPECT_NE(group.WhyLeft(0).find(L"link"), std::wstring::npos) << Shown(group.WhyLeft(0));
    }
    // Both what the link leads to and the tree around the link are intact.
    EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Elsewhere"), L"kept"), L"must stay");
    EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Vendor"), L"v"), L"x");
  }
}

TEST(CleanerRepairTest, AFindingThatIsARegistryLinkRepairsAndRestoresTheKeyItLeadsTo) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Target\\Sub", L"v", L"x");
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Sub(L"Target"));
  // Here the finding itself is the link.
  const TRegistryLink link(HKEY_CURRENT_USER, key.Sub(L"Link"), KernelName(HKEY_CURRENT_USER, key.Sub(L"Target")));
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Link"), 0));
  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0);
  // The repair deleted the link's target, not just the link.
  EXPECT_FALSE(key.Exists(L"Target"));
  {
    const TBackupsManager saved(store.Path(), TStoreAccess::Read);
    // The record names the target's own root, HKEY_USERS, not the current-user alias the finding
    // used.
    EXPECT_EQ(static_cast<uint32_t>(saved.ReadRecordInteger(0, L"RootKey")), static_cast<uint32_t>(TRootKey::Users));
  }
  RestoreAll(store);
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Sub(L"Target")), before);
}

// A user may replace a repaired key, or a key on its way, by a link to the
// machine's keys before the undo: the restore, run by an administrator, is
// refused and writes nothing there.
TEST(CleanerRepairTest, ARestoreIsRefusedWhereALinkPlantedSinceTheRepairLeadsToTheMachinesKeys) {
  // One row per place a planted link can sit on the way to the restored entry.
  const struct {
    const char* Name;
    bool WholeKey;         // the record is of a key tree, else of a value of Vendor\Run
    const wchar_t* Link;   // what becomes the link
  } cases[] = {
      {"value, its key linked", false, L"Vendor\\Run"},
      {"value, a key on its way linked", false, L"Vendor"},
      {"key tree, a key on its way linked", true, L"Vendor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder store;
    TTestKey user;
    TTestKey machine(HKEY_LOCAL_MACHINE);
    user.SetString(L"Vendor\\Run", L"Updater", L"C:\\gone\\updater.exe");
    machine.SetString(L"Vendor\\Run", L"Kept", L"machine's own");
    TListScanProduct group(store.Path());
    if (c.WholeKey)
      group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, user.Sub(L"Vendor\\Run"), 0));
    else
      group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, user.Sub(L"Vendor\\Run"), L"Updater", 0));
    ASSERT_TRUE(group.Fix()) << Shown(group.WhyLeft(0));
    // After the repair the user deletes the key, or the key above it, and plants a link there to
    // the machine's copy.
    ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, user.Sub(c.Link).c_str()), ERROR_SUCCESS);
    // A link at Vendor leads to the machine's Vendor; a link at Vendor\Run leads to its
    // Vendor\Run. Either way the user's Vendor\Run opens the machine's keys.
    const std::wstring linked = std::wstring(c.Link) == L"Vendor" ? L"Vendor" : L"Vendor\\Run";
    const TRegistryLink link(HKEY_CURRENT_USER, user.Sub(c.Link), KernelName(HKEY_LOCAL_MACHINE, machine.Sub(linked)));
    ASSERT_EQ(RegistryReadString(HKCU, user.Sub(L"Vendor\\Run"), L"Kept"), L"machine's own");  // the link leads there
    // The machine tree is exported so it can be checked as unchanged.
    const std::wstring before = ExportTree(HKEY_LOCAL_MACHINE, machine.Path());
    TBackupsManager manager(store.Path());
    try {
      RestoreCleanerRecord(manager, 0);
      // Reaching this line means the restore went through the link.
      ADD_FAILURE() << "restored through the link";
    } catch (const EPathmenderError& error) {
      // The refusal has to name the registry link as its reason.
      EXPECT_NE(error.Message().find(L"registry link"), std::wstring::npos) << Shown(error.Message());
    }
    EXPECT_EQ(ExportTree(HKEY_LOCAL_MACHINE, machine.Path()), before);
  }
}

TEST(CleanerRepairTest, AKeyThatChangedSinceItsBackupStays) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Moving", L"v", L"x");
  TCleanerRegKeyProduct problem(HKCU, key.Sub(L"Moving"), 0);
  TBackupsManager manager(store.Path());
  // The backup is taken alone and saved, so the key can change before the delete.
  const auto backup = problem.Backup(manager);
  ASSERT_TRUE(backup) << Shown(backup.Why());
  ASSERT_EQ(*backup, TBackupResult::Recorded);
  manager.Save();
  ::Sleep(20);
  // A subkey added after the backup, so the saved copy no longer matches the key.
  key.SetString(L"Moving\\New", L"w", L"written after the backup");
  const TDeletion deleted = problem.Delete(manager.Journal());
  // The delete refuses, because the key differs from its backup.
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(deleted.FailedWith<EPartlyDeleted>()) << "nothing was deleted, so its record is not needed";
  // The later write survives.
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Moving\\New"), L"w"), L"written after the backup");
}

TEST(CleanerRepairTest, WhatIsAlreadyGoneIsRepairedWithoutARecord) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Twice\\Sub", L"C:\\gone\\inside.dll", L"x");
  TListScanProduct group(store.Path());
  // A missing key and a missing value count as repaired and leave no record.
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"NoSuchKey"), 0));
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), L"C:\\no\\such.dll", 0));
  // The same key twice (as under HKEY_CURRENT_USER and HKEY_USERS), and a value inside it:
  // all in one batch, so each is recorded before the first deletion.
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Twice"), 0));
  // The second copy and the inner value find their targets gone once the first copy is deleted, so
  // only one record remains.
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Twice"), 0));
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Sub(L"Twice\\Sub"), L"C:\\gone\\inside.dll", 0));
  EXPECT_TRUE(group.Fix());
  EXPECT_EQ(group.FailedCount(), 0u);
  EXPECT_FALSE(key.Exists(L"Twice"));
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 1u);
}

TEST(CleanerRepairTest, AValueThatCannotBeReadStaysAndTheRestGoOn) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Closed", L"C:\\gone\\v.dll", L"x");
  key.SetString(L"Open", L"C:\\gone\\w.dll", L"y");
  // The value in Closed cannot be read, so no backup can be made for it.
  key.DenyEveryone(L"Closed", KEY_QUERY_VALUE);
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Sub(L"Closed"), L"C:\\gone\\v.dll", 0));
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Sub(L"Open"), L"C:\\gone\\w.dll", 0));
  // The group fails as a whole, but the second finding is still repaired.
  EXPECT_FALSE(group.Fix());
  EXPECT_TRUE(group.IsLeft(0));
  EXPECT_NE(group.WhyLeft(0), L"");
  EXPECT_FALSE(group.IsLeft(1));
  // The caption counts only what is left.
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 1 problems");
  key.AllowEveryone(L"Closed");
  EXPECT_TRUE(RegistryValueExists(HKCU, key.Sub(L"Closed"), L"C:\\gone\\v.dll"));
  EXPECT_FALSE(RegistryValueExists(HKCU, key.Sub(L"Open"), L"C:\\gone\\w.dll"));
  // Only the repaired value has a record.
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 1u);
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
  // With no record possible, both findings fail and both are still counted.
  EXPECT_EQ(group.FailedCount(), 2u);
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 2 problems");
  // Neither the key tree nor the value was touched.
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Doomed\\Sub"), L"v"), L"x");
  EXPECT_TRUE(RegistryValueExists(HKCU, key.Path(), L"C:\\gone\\value.dll"));
}

TEST(CleanerRepairTest, ARestoredValueGetsItsKeyBackInItsView) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Holder", L"C:\\gone\\v.dll", L"x");
  TCleanerRegValueProduct problem(HKCU, key.Sub(L"Holder"), L"C:\\gone\\v.dll", 0);
  {
    TBackupsManager manager(store.Path());
    ASSERT_TRUE(problem.Fix(manager));
  }
  // The holder key itself is removed, so the restore must make it again.
  RegistryDeleteKey(HKCU, key.Sub(L"Holder"));
  RestoreAll(store);
  EXPECT_EQ(RegistryReadString(HKCU, key.Sub(L"Holder"), L"C:\\gone\\v.dll"), L"x");
}

// A record is checked before anything is written: each damaged one is refused and the registry stays as it is.
TEST(CleanerRepairTest, DamagedRecordsAreRefusedBeforeAnythingIsWritten) {
  struct TCase {
    const char* Name;
    std::function<void(TTempFolder&, std::string&)> Damage;
  };
  // Asserts that the text is found, so a damage that missed fails the test instead of passing
  // silently.
  const auto replace = [](std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  // Each case damages one part of a sound key record, either its ini text or its files.
  const TCase cases[] = {
      {"performance data root",
       [&](TTempFolder&, std::string& ini) { replace(ini, "RootKey=-2147483647", "RootKey=-2147483644"); }},
      {"folder outside the store",
       [&](TTempFolder&, std::string& ini) { replace(ini, "BackupFolder=0", "BackupFolder=..\\..\\outside"); }},
      {"folder of another record",
       [&](TTempFolder&, std::string& ini) { replace(ini, "BackupFolder=0", "BackupFolder=1"); }},
      {"odd view", [&](TTempFolder&, std::string& ini) { replace(ini, "View=", "View=768\r\nOld="); }},
      {"no key",
       [&](TTempFolder&, std::string& ini) {
         // The leading line break matches only the Key= line, not the Key= inside RootKey= or
         // ExactKey=.
         replace(ini, "\r\nKey=", "\r\nKeyWas=");
         // ExactKey goes too, so the record has no key of any kind.
         replace(ini, "ExactKey=", "ExactKeyWas=");
       }},
      {"damaged exact key", [&](TTempFolder&, std::string& ini) { replace(ini, "ExactKey=", "ExactKey=%zz"); }},
      {"hive that does not load",
       [&](TTempFolder& store, std::string&) { store.WriteFile(L"backuped\\0\\backuped_key.dat", "not a hive"); }},
      {"extra file cut off",
       [&](TTempFolder& store, std::string&) {
         // The extra file loses its last byte.
         const std::string extra = store.ReadFile(L"backuped\\0\\backuped_key_extra.dat");
         store.WriteFile(L"backuped\\0\\backuped_key_extra.dat", extra.substr(0, extra.size() - 1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder store;
    TTestKey key;
    key.SetString(L"Vendor\\Sub", L"v", L"x");
    TListScanProduct group(store.Path());
    group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Vendor"), 0));
    // Each case starts from a real repair of Vendor and its subtree.
    ASSERT_TRUE(group.Fix());
    std::string ini = store.ReadFile(L"backups.ini");
    c.Damage(store, ini);
    store.WriteFile(L"backups.ini", ini);
    TBackupsManager manager(store.Path());
    // Every damage must be refused with a restore error.
    EXPECT_THROW(RestoreCleanerRecord(manager, 0), ERestoreError);
    EXPECT_FALSE(key.Exists(L"Vendor"));  // not even an empty key
  }
}

// A value "C:\gone\v.dll" holding "x" in the test key, repaired into the store as record 0.
void RepairOneValue(const TTempFolder& store, const TTestKey& key) {
  // A single value repaired through a group, leaving record 0 and its data file.
  key.SetString(L"", L"C:\\gone\\v.dll", L"x");
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), L"C:\\gone\\v.dll", 0));
  ASSERT_TRUE(group.Fix());
}

TEST(CleanerRepairTest, DamagedValueRecordsAreRefusedBeforeAnythingIsWritten) {
  // Each entry damages the stored value record in its own way.
  const std::function<void(const TTempFolder&)> damages[] = {
      // Cut off before its value name.
      [](const TTempFolder& store) {
        const std::string ini = store.ReadFile(L"backups.ini");
        // Keeps the text before the first Value= and closes it with a line break.
        store.WriteFile(L"backups.ini", ini.substr(0, ini.find("Value=")) + "\r\n");
      },
      // A data file whose header claims more data than the file holds.
      [](const TTempFolder& store) {
        // Only two bytes follow the 8-byte header, far fewer than its size field claims.
        store.WriteFile(L"backuped\\0\\backuped_value.dat", std::string("\x01\0\0\0\xff\xff\xff\x7f", 8) + "ab");
      },
      // A sound data file of other data (edited by hand, or another value's):
      // only the record's digest tells it is not what went.
      [](const TTempFolder& store) {
        store.WriteFile(L"backuped\\0\\backuped_value.dat", std::string("\x01\0\0\0\x04\0\0\0y\0\0\0", 12));
      },
      // Swapped for a second name of a file outside its record, holding the very bytes.
      [](const TTempFolder& store) {
        const std::wstring data = store.Path() + L"backuped\\0\\backuped_value.dat";
        // A copy outside the record's folder, with the same bytes.
        const std::wstring copy = store.WriteFile(L"outside.dat", store.ReadFile(L"backuped\\0\\backuped_value.dat"));
        ASSERT_TRUE(::DeleteFileW(data.c_str()));
        // The data file's name now leads to the outside copy through a hard link.
        ASSERT_TRUE(::CreateHardLinkW(data.c_str(), copy.c_str(), nullptr));
      },
  };
  for (size_t i = 0; i < std::size(damages); ++i) {
    SCOPED_TRACE(i);
    TTempFolder store;
    TTestKey key;
    RepairOneValue(store, key);
    damages[i](store);
    TBackupsManager manager(store.Path());
    EXPECT_THROW(RestoreCleanerRecord(manager, 0), ERestoreError);
    // The value is never written back.
    EXPECT_FALSE(RegistryValueExists(HKCU, key.Path(), L"C:\\gone\\v.dll"));
  }
}

TEST(CleanerRepairTest, ARecordWithoutAViewActsInTheOwnView) {
  TTempFolder store;
  TTestKey key;
  RepairOneValue(store, key);
  std::string ini = store.ReadFile(L"backups.ini");
  const size_t view = ini.find("View=");
  // Replaces the whole View line, up to its line break, with View=0.
  ini.replace(view, ini.find("\r\n", view) - view, "View=0");
  store.WriteFile(L"backups.ini", ini);
  RestoreAll(store);
  // The value comes back in the default view.
  EXPECT_EQ(RegistryReadString(HKCU, key.Path(), L"C:\\gone\\v.dll"), L"x");
}

// The group repairs what the user chose; its count follows the choice and
// forgets what was repaired.
TEST(CleanerRepairTest, TheGroupRepairsOnlyTheChosenFindings) {
  TTempFolder store;
  TTestKey key;
  for (const wchar_t* name : {L"C:\\Gone\\a.exe", L"C:\\Gone\\b.exe", L"C:\\Gone\\c.exe"})
    key.SetString(L"", name, L"");
  TListScanProduct group(store.Path());
  for (const wchar_t* name : {L"C:\\Gone\\a.exe", L"C:\\Gone\\b.exe", L"C:\\Gone\\c.exe"})
    group.Add(std::make_unique<TCleanerRegValueProduct>(HKCU, key.Path(), name, 0));
  // The false argument adds this finding unchosen.
  group.Add(std::make_unique<TCleanerRegKeyProduct>(HKCU, key.Sub(L"Empty"), 0), false);
  // How many of how many while not every finding is chosen; the plain count when all are.
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 3 of 4 problems chosen");
  group.Choose(1, false);
  group.Choose(1, false);  // twice the same choice counts once
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 2 of 4 problems chosen");

  ASSERT_TRUE(group.Fix()) << group.WhyLeft(0);
  // Only the unchosen value is left.
  EXPECT_EQ(RegistryGetValueNames(HKCU, key.Path()), std::vector<std::wstring>{L"C:\\Gone\\b.exe"});
  // The two repaired values each have a record.
  EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 2u);
  EXPECT_EQ(group.ChosenCount(), 0u);
  // What is left is the unchosen value and the unchosen key, both with no reason given.
  EXPECT_EQ(group.LeftCount(), 2u);
  EXPECT_FALSE(group.IsLeft(0));
  EXPECT_TRUE(group.IsLeft(1));
  EXPECT_EQ(group.WhyLeft(1), L"");
  // A repaired finding can no longer be chosen.
  group.ChooseAll(true);
  // The caption counts only the two findings left.
  EXPECT_EQ(group.GetCaption(), L"Registry problems: 2 problems");
  group.Choose(0, true);
  EXPECT_FALSE(group.Chosen(0));
  // Only the two findings left can be chosen.
  EXPECT_EQ(group.ChosenCount(), 2u);
}

}  // namespace

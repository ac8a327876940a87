/*
 * Tests TRegStrDataProduct, which replaces a registry value's data with the expected text and
 * keeps a backup record that can put the old value back exactly. Most tests plant data under a
 * TTestKey in the current user's hive and repair it into a TTempFolder store through Repair. They
 * restore with RestoreFirstRecord and compare whole exports of the test key before and after, so
 * any stray change shows. Other tests write records by hand to see which records lacking raw data
 * or a type restore and which are refused. Some call Fix before and after SaveBackup to show it
 * writes only over data its backup matched, and the last check the product's texts and
 * HoldsEnvironmentReference.
 */
#include "repair/RegStrDataProduct.h"

#include "support/RegistryExport.h"
#include "RepairSteps.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

const TRootKey HKCU = TRootKey::CurrentUser;

// Builds what a string write leaves: the text's UTF-16 units plus the terminating null, e.g.
// "explorer.exe" gives 13 units, 26 bytes.
TRegistryValue StringValue(DWORD type, const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return {type, std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t))};
}

// An absent key or value reads as a default-built TRegistryValue, so a comparison against it
// simply fails.
TRegistryValue LiveValue(const TTestKey& key, const std::wstring& relative, const std::wstring& name) {
  return RegistryReadValue(HKCU, key.Sub(relative), name, TRegistryView{0}).value_or(TRegistryValue{});
}

size_t RecordCount(const TTempFolder& store) {
  return TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size();
}

TEST(RegStrDataProductTest, ABentValueIsRepairedAndItsOldValueRestoredWithItsType) {
  const DWORD number = 0x12345678;
  // sizeof counts both nulls: 12 + 1 + 4 + 1 = 18 units, 36 bytes, so the stored value runs on
  // past its first null.
  const wchar_t afterNull[] = L"C:\\Bad\\x.exe\0tail";
  struct TCase {
    const char* Name;
    DWORD Type;
    const void* Data;
    DWORD Size;
    const wchar_t* Expected;
    DWORD WrittenType;
  };
  // Sizes are in bytes with the terminating null: "C:\Bad\x.exe" is 12 characters, so 13 × 2 = 26,
  // and "%SystemRoot%\bad.exe" is 20, so 42. The written type follows the expected text,
  // expandable only when it holds an environment reference.
  const TCase cases[] = {
      {"string becomes an expandable command", REG_SZ, L"C:\\Bad\\x.exe", 26,
       L"%SystemRoot%\\system32\\wpnpinst.exe %1", REG_EXPAND_SZ},
      {"expandable becomes a plain command", REG_EXPAND_SZ, L"%SystemRoot%\\bad.exe", 42, L"\"%1\" %*", REG_SZ},
      {"number becomes the logon shell", REG_DWORD, &number, sizeof number, L"explorer.exe", REG_SZ},
      {"text after the null comes back too", REG_SZ, afterNull, sizeof afterNull, L"\"%1\" %*", REG_SZ},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder store;
    TTestKey key;
    key.SetValue(L"shell\\open\\command", L"", c.Type, c.Data, c.Size);
    const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
    // The scanned data given here differs from what is stored, and the repair still succeeds.
    TRegStrDataProduct problem(HKCU, key.Sub(L"shell\\open\\command"), L"", L"as the scan showed it", c.Expected);

    const TRepairOutcome outcome = Repair(problem, store);
    ASSERT_TRUE(outcome) << outcome.Why();
    EXPECT_EQ(LiveValue(key, L"shell\\open\\command", L""), StringValue(c.WrittenType, c.Expected));
    {
      const TBackupsManager saved(store.Path(), TStoreAccess::Read);
      ASSERT_EQ(saved.Sections().size(), 1u);
      EXPECT_EQ(saved.ReadRecordString(0, L"Type"), L"TRegStrDataProduct");
      EXPECT_EQ(saved.ReadRecordInteger(0, L"RootKey"), -2147483647);
      EXPECT_EQ(saved.ReadRecordExactString(0, L"Key"), key.Sub(L"shell\\open\\command"));
      // DataType keeps the original type, so a number or a value with text after its null comes
      // back as it was.
      EXPECT_EQ(saved.ReadRecordInteger(0, L"DataType"), static_cast<int32_t>(c.Type));
    }

    RestoreFirstRecord<TRegStrDataProduct>(store);
    // The export matches the one before the repair, and the restored record has left the store.
    EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
    EXPECT_EQ(RecordCount(store), 0u);
  }
}

// Records this build did not write hold the text alone, or the text and its type.
TEST(RegStrDataProductTest, RecordsWithoutRawDataRestoreByTheirTypeOrAreRefused) {
  struct TCase {
    const char* Name;
    const wchar_t* DataType;  // null: no such key
    const wchar_t* RawData;
    DWORD RestoredType;  // 0: refused
  };
  // Without RawData only a string type restores: no DataType means REG_SZ and 2 means
  // REG_EXPAND_SZ, while 4, a number, needs its bytes. RawData is refused without a type, with an
  // odd count of digits or with text that is no hexadecimal.
  const TCase cases[] = {
      {"older record", nullptr, nullptr, REG_SZ},     {"expandable", L"2", nullptr, REG_EXPAND_SZ},
      {"number without its bytes", L"4", nullptr, 0}, {"raw data without a type", nullptr, L"0100", 0},
      {"raw data cut in a byte", L"3", L"010", 0},    {"raw data that is no hexadecimal", L"3", L"zz", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder store;
    TTestKey key;
    {
      TBackupsManager manager(store.Path());
      manager.AddRecord(L"TRegStrDataProduct", L"written by hand");
      // The root is stored as TRootKey's integer form.
      manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(HKCU));
      manager.SetRecordString(L"Key", key.Sub(L"command"));
      manager.SetRecordString(L"Value", L"");
      manager.SetRecordString(L"Data", L"%SystemRoot%\\old.exe");
      if (c.DataType) manager.SetRecordString(L"DataType", c.DataType);
      if (c.RawData) manager.SetRecordString(L"RawData", c.RawData);
      manager.Save();
    }
    TBackupsManager manager(store.Path());
    if (c.RestoredType == 0) {
      // A refused restore creates no key and keeps its record.
      EXPECT_THROW(TRegStrDataProduct::RestoreRecord(manager, 0), ERestoreError);
      EXPECT_FALSE(key.Exists(L"command"));
      EXPECT_EQ(manager.Sections().size(), 1u);
      continue;
    }
    TRegStrDataProduct::RestoreRecord(manager, 0);
    EXPECT_EQ(LiveValue(key, L"command", L""), StringValue(c.RestoredType, L"%SystemRoot%\\old.exe"));
    EXPECT_TRUE(manager.Sections().empty());
  }
}

// Gone means done, as for a vanished key or file: nothing is written and nothing recorded.
TEST(RegStrDataProductTest, AValueGoneBeforeTheRepairIsRepairedWithoutARecordOrAWrite) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"command", L"other", L"stays");
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
  // One key exists without the value; the other key does not exist at all.
  TRegStrDataProduct valueGone(HKCU, key.Sub(L"command"), L"", L"C:\\Bad\\x.exe", L"\"%1\" %*");
  TRegStrDataProduct keyGone(HKCU, key.Sub(L"nothing\\here"), L"", L"C:\\Bad\\x.exe", L"\"%1\" %*");
  for (TRegStrDataProduct* problem : {&valueGone, &keyGone}) {
    const TRepairOutcome outcome = Repair(*problem, store);
    EXPECT_TRUE(outcome) << outcome.Why();
    // Neither outcome carries a message.
    EXPECT_EQ(outcome.Why(), L"");
  }
  // The other value is untouched and no record was written.
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  EXPECT_EQ(RecordCount(store), 0u);
}

TEST(RegStrDataProductTest, FixOverwritesOnlyWhatItsBackupRecorded) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"command", L"", L"C:\\Bad\\x.exe");
  TRegStrDataProduct problem(HKCU, key.Sub(L"command"), L"", L"C:\\Bad\\x.exe", L"\"%1\" %*");
  TBackupsManager manager(store.Path());
  // Without a saved backup Fix refuses and leaves the value as it was.
  const TExpected<void> unsaved = problem.Fix(manager.Journal());
  EXPECT_FALSE(unsaved);  // no backup yet
  EXPECT_NE(unsaved.Why(), L"");
  EXPECT_EQ(LiveValue(key, L"command", L""), StringValue(REG_SZ, L"C:\\Bad\\x.exe"));

  ASSERT_TRUE(problem.SaveBackup(manager));
  manager.Save();
  // Data changed after the backup no longer matches the record, so Fix refuses rather than
  // overwrite what was never saved.
  key.SetString(L"command", L"", L"written after the backup");
  EXPECT_FALSE(problem.Fix(manager.Journal()));
  EXPECT_EQ(LiveValue(key, L"command", L""), StringValue(REG_SZ, L"written after the backup"));
}

TEST(RegStrDataProductTest, AKeyThatRefusesWritingIsRepairedAndKeepsItsAccessList) {
  TTempFolder store;
  TTestKey key;
  key.SetString(L"Guarded", L"Shell", L"evil.exe");
  // The list refuses everyone the writing of values yet allows the rest, as the failing probe
  // write below confirms; the repair must still write, then leave this same list in place.
  SetKeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded"), L"D:P(D;;0x2;;;WD)(A;;KA;;;WD)");
  const std::wstring list = KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded"));
  ASSERT_FALSE(RegistryWriteString(HKCU, key.Sub(L"Guarded"), L"Shell", L"probe", TRegistryView{0}));
  const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());

  TRegStrDataProduct problem(HKCU, key.Sub(L"Guarded"), L"Shell", L"evil.exe", L"explorer.exe");
  const TRepairOutcome outcome = Repair(problem, store);
  ASSERT_TRUE(outcome) << outcome.Why();
  EXPECT_EQ(LiveValue(key, L"Guarded", L"Shell"), StringValue(REG_SZ, L"explorer.exe"));
  EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Guarded")), list);

  RestoreFirstRecord<TRegStrDataProduct>(store);
  EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  key.AllowEveryone(L"Guarded");
}

// Names and data are untrusted text: whatever they hold comes back exactly through the store on disk.
TEST(RegStrDataProductTest, OddNamesAndDataComeBackExactly) {
  // A lone low surrogate is not valid UTF-16 by itself, yet it must still come back unchanged.
  const std::wstring lone = std::wstring(L"lone") + wchar_t(0xDC00);
  // The first text imitates store syntax, with line breaks, a Key= entry and a section header, so
  // it comes back exactly only when the store escapes names and data.
  const std::wstring texts[] = {L"a\r\nKey=Software\\Victim\r\n[0]", L" blanks at the ends ", L"a=b;[c]%41", lone};
  for (const auto& text : texts) {
    TTempFolder store;
    TTestKey key;
    key.SetString(text, text, text);
    const std::wstring before = ExportTree(HKEY_CURRENT_USER, key.Path());
    // The same text serves as key, value name and scanned data.
    TRegStrDataProduct problem(HKCU, key.Sub(text), text, text, L"explorer.exe");
    ASSERT_TRUE(Repair(problem, store));
    EXPECT_EQ(LiveValue(key, text, text), StringValue(REG_SZ, L"explorer.exe"));
    RestoreFirstRecord<TRegStrDataProduct>(store);
    EXPECT_EQ(ExportTree(HKEY_CURRENT_USER, key.Path()), before);
  }
}

TEST(RegStrDataProductTest, Texts) {
  const TRegStrDataProduct problem(TRootKey::ClassesRoot, L"exefile\\shell\\Open\\Command", L"", L"C:\\Bad\\x.exe",
                                   L"\"%1\" %*");
  // The value name is empty, so nothing stands between "of" and "=", hence the two spaces.
  const std::wstring description =
      L"Invalid data of  = \"C:\\Bad\\x.exe\" at key HKEY_CLASSES_ROOT\\exefile\\shell\\Open\\Command";
  EXPECT_EQ(problem.GetDescription(), description);
  // The reason wraps the expected text in quotes, which are kept next to the text's own quotes.
  EXPECT_EQ(problem.GetReason(), L"it should be \"\"%1\" %*\"");
  EXPECT_EQ(problem.GetCaption(), description + L": it should be \"\"%1\" %*\"");
  EXPECT_EQ(problem.GetTypeName(), L"Registry string data");
  EXPECT_EQ(problem.GetKind(), 1);
}

TEST(RegStrDataProductTest, OnlyAnEnvironmentReferenceMakesAnExpandableValue) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"%SystemRoot%\\system32\\wpnpinst.exe %1", true},
      {L"\"%ProgramFiles(x86)%\\App\\app.exe\" \"%1\"", true},
      {L"\"%1\" %*", false},
      {L"%1 %2", false},
      {L"notepad.exe 100% sure 50%", false},
      {L"explorer.exe", false},
  };
  // Only a %name% reference counts; %1, %* and percent signs in prose do not.
  for (const auto& [text, expandable] : cases) EXPECT_EQ(HoldsEnvironmentReference(text), expandable) << text;
}

}  // namespace

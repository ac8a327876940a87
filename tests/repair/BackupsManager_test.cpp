/*
 * Tests TBackupsManager, which keeps backup records as sections of backups.ini in a store folder,
 * with each record's data in backuped\<code>\. A writer holds a lock, adds records with AddRecord,
 * gets a folder with GetRecordFolder, sets fields, and then calls Save; a manager opened with
 * TStoreAccess::Read may never save. Planted damage, links, hard links and permissions must be
 * refused with a message naming the file, and files outside the store must stay as they were. The
 * last tests cover recovery from the access-list journal and the shared seal secret.
 */
#include "repair/BackupsManagerUnit.h"
#include "repair/AccessListJournal.h"
#include "repair/ExactText.h"
#include "repair/KeyOpening.h"
#include "repair/RecordSeal.h"

#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "core/Logger.h"
#include "RepairSteps.h"
#include "support/RegistryExport.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <thread>

namespace {

using namespace std::string_literals;

// True only for an existing directory, so a file of that name counts as absent.
bool FolderExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Counts occurrences that do not overlap, since each search resumes just past the previous match.
size_t CountOf(std::string_view text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The message of the EBackupStoreError the action raises; empty when it raises none.
template <typename TAction>
std::wstring StoreErrorOf(TAction action) {
  // Other exception types are not caught and pass through, failing the test.
  try {
    action();
  } catch (const EBackupStoreError& error) {
    return error.Message();
  }
  return {};
}

// Writes a byte-order mark, then each wide character as two bytes in the chosen order.
std::string Utf16Bytes(std::wstring_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const wchar_t c : text) {
    const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

// The folder's own name, for a path that climbs out of a store beside it.
std::wstring NameOf(const TTempFolder& folder) {
  // Drops Path's trailing backslash before taking the last component.
  const std::wstring path = folder.Path().substr(0, folder.Path().size() - 1);
  return path.substr(path.find_last_of(L'\\') + 1);
}

TEST(BackupsManagerTest, FirstRecordOnAnEmptyStore) {
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  EXPECT_TRUE(FolderExists(folder.Path() + L"backuped"));
  // AddRecord returns the new record's index, 0 on an empty store, and stores Desc and ExactDesc
  // from the description.
  EXPECT_EQ(manager.AddRecord(L"TCleanerRegKeyProduct", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X"), 0);
  // The first code is 0, and its folder is made under backuped at once.
  const auto [path, code] = manager.GetRecordFolder();
  EXPECT_EQ(code, L"0");
  EXPECT_EQ(path, folder.Path() + L"backuped\\0\\");
  EXPECT_TRUE(FolderExists(path));
  manager.SetRecordString(L"BackupFolder", code);
  // Stored as signed decimal: 0x80000002 taken as int32 is -2147483646.
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(0x80000002));
  manager.Save();
  const std::wstring time = manager.ReadRecordString(0, L"Time");
  EXPECT_FALSE(time.empty());
  // The record's seal last: 64 hexadecimal digits.
  const std::string text = folder.ReadFile(L"backups.ini");
  // The exact layout: [Count] first, then the record's keys in the order they were set, with Time
  // filled in by the manager. Every line ends in CRLF and a blank line closes each section.
  // LastCode is one past the last code given out.
  const std::string sealed = "[Count]\r\nCount=1\r\nLastCode=1\r\n\r\n"
                             "[0]\r\nType=TCleanerRegKeyProduct\r\nDesc=HKEY_LOCAL_MACHINE\\SOFTWARE\\X\r\n"
                             "ExactDesc=HKEY_LOCAL_MACHINE\\SOFTWARE\\X\r\nTime=" +
                             std::string(time.begin(), time.end()) +
                             "\r\nBackupFolder=0\r\nRootKey=-2147483646\r\nSeal=";
  ASSERT_EQ(text.substr(0, sealed.size()), sealed);
  const std::string seal = text.substr(sealed.size());
  // 64 hex digits are 32 bytes; the four characters after them end the line and the section.
  ASSERT_EQ(seal.size(), 64u + 4u) << seal;
  EXPECT_EQ(seal.find_first_not_of("0123456789ABCDEF"), 64u) << seal;
  EXPECT_EQ(seal.substr(64), "\r\n\r\n");
}

// A count no store reaches would wrap to a negative one when a record is added.
TEST(BackupsManagerTest, ACountThatCannotGrowIsRefusedAndTheStoreLeftAsItIs) {
  // Each of these counts is refused before anything is written.
  for (const char* count : {"2147483647", "-1", "-2147483648", "0xFFFFFFFF"}) {
    SCOPED_TRACE(count);
    TTempFolder folder;
    const std::string store = std::string("[Count]\r\nCount=") + count + "\r\nLastCode=1\r\n[0]\r\nType=A\r\n";
    folder.WriteFile(L"backups.ini", store);
    TBackupsManager manager(folder.Path());
    EXPECT_THROW(manager.AddRecord(L"B", L"b"), EBackupStoreError);
    EXPECT_EQ(folder.ReadFile(L"backups.ini"), store);
  }
}

TEST(BackupsManagerTest, CountIsDerivedFromTheSectionsWhenZeroOrAbsent) {
  TTempFolder folder;
  folder.WriteFile(L"backups.ini",
                   "[Count]\r\nCount=0\r\nLastCode=3\r\n[0]\r\nType=A\r\n[1]\r\nType=B\r\n[2]\r\nType=C\r\n");
  TBackupsManager manager(folder.Path());
  EXPECT_EQ(manager.GetRecordCount(), 3);
  manager.AddRecord(L"D", L"d");
  manager.Save();
  const TBackupsManager reread(folder.Path(), TStoreAccess::Read);
  // The new section is named 3, matching LastCode, so after the save the store holds 4 sections.
  EXPECT_EQ(reread.Sections(), (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
  EXPECT_NE(folder.ReadFile(L"backups.ini").find("Count=4\r\n"), std::string::npos);
}

TEST(BackupsManagerTest, RemovedCodesAreNeverGivenOutAgain) {
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  for (int i = 0; i < 3; ++i) {
    manager.AddRecord(L"T", L"record " + std::to_wstring(i));
    // GetRecordFolder gives out codes 0, 1 and 2 in turn.
    manager.GetRecordFolder();
  }
  manager.Save();
  // Index 1 holds code 1; its folder is deleted only when Save writes the store.
  manager.RemoveRecord(1);
  EXPECT_TRUE(FolderExists(folder.Path() + L"backuped\\1"));  // goes with the save
  manager.Save();
  EXPECT_FALSE(FolderExists(folder.Path() + L"backuped\\1"));
  EXPECT_EQ(manager.Sections(), (std::vector<std::wstring>{L"0", L"2"}));
  // Indexes close up after a removal, so index 1 is now section 2.
  EXPECT_EQ(manager.ReadRecordString(1, L"Desc"), L"record 2");
  // The new record gets index 2 but code 3. The removed code 1 is not reused, and LastCode moves
  // on to 4.
  EXPECT_EQ(manager.AddRecord(L"T", L"next"), 2);
  EXPECT_EQ(manager.GetRecordFolder().second, L"3");
  manager.Save();
  const std::string text = folder.ReadFile(L"backups.ini");
  EXPECT_EQ(text.rfind("[Count]\r\nCount=3\r\nLastCode=4\r\n", 0), 0u) << text;
  // An index beyond the records is an internal error, not a damaged store.
  EXPECT_THROW(manager.ReadRecordString(5, L"Desc"), EInternalError);
}

TEST(BackupsManagerTest, IntegersReadSignedDecimalAndHexadecimal) {
  TTempFolder folder;
  // The hand-written store has a comment, a key outside any section, spaces around a key and its
  // value, a hex value, and a number followed by letters.
  folder.WriteFile(L"backups.ini",
                   "; written by hand\r\nstray=line\r\n[Count]\r\nCount=2\r\nLastCode=2\r\n"
                   "[0]\r\n RootKey = -2147483646 \r\n[1]\r\nRootKey=0x80000001\r\nOther=12abc\r\n");
  TBackupsManager manager(folder.Path());
  // Values read as signed int32, so the casts compare bit patterns. Key names match without regard
  // to case.
  EXPECT_EQ(static_cast<uint32_t>(manager.ReadRecordInteger(0, L"RootKey")), 0x80000002u);
  EXPECT_EQ(static_cast<uint32_t>(manager.ReadRecordInteger(1, L"rootkey")), 0x80000001u);
  // A value that is not wholly a number reads as 0, as does an absent key; an absent string reads
  // as empty.
  EXPECT_EQ(manager.ReadRecordInteger(1, L"Other"), 0);
  EXPECT_EQ(manager.ReadRecordInteger(1, L"Absent"), 0);
  EXPECT_EQ(manager.ReadRecordString(1, L"Absent"), L"");
  manager.Save();
  const std::string text = folder.ReadFile(L"backups.ini");
  EXPECT_EQ(text.find("written by hand"), std::string::npos);  // comments do not survive a write
  EXPECT_EQ(text.find("stray"), std::string::npos);
}

TEST(BackupsManagerTest, RecordFolderIsMadeOnceAndOnlyAsAFolder) {
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  manager.AddRecord(L"T", L"d");
  // A second call for the same record returns the same folder and leaves its contents in place.
  const auto first = manager.GetRecordFolder();
  folder.WriteFile(L"backuped\\0\\data.dat", "keep");
  EXPECT_EQ(manager.GetRecordFolder(), first);
  EXPECT_EQ(folder.ReadFile(L"backuped\\0\\data.dat"), "keep");

  manager.AddRecord(L"T", L"e");
  // The next record's folder name is already a file. The manager throws rather than use or replace
  // it.
  folder.WriteFile(L"backuped\\1", "planted after the record was opened");
  EXPECT_THROW(manager.GetRecordFolder(), EBackupStoreError);
  EXPECT_EQ(folder.ReadFile(L"backuped\\1"), "planted after the record was opened");
}

TEST(BackupsManagerTest, AFailedSaveLeavesThePreviousStoreWhole) {
  TTempFolder folder;
  {
    TBackupsManager manager(folder.Path());
    manager.AddRecord(L"T", L"first");
    manager.Save();
  }
  const std::string before = folder.ReadFile(L"backups.ini");
  // A folder where the temporary file must go makes the write fail, as a full disk would.
  ::CreateDirectoryW((folder.Path() + L"backups.ini.new").c_str(), nullptr);
  TBackupsManager manager(folder.Path());
  manager.AddRecord(L"T", L"second");
  // The write fails as EWin32Error, and backups.ini keeps the bytes of the last good save.
  EXPECT_THROW(manager.Save(), EWin32Error);
  EXPECT_EQ(folder.ReadFile(L"backups.ini"), before);
  // DiscardChanges drops the unsaved record, so the manager matches the file again.
  manager.DiscardChanges();
  EXPECT_EQ(manager.Sections(), std::vector<std::wstring>{L"0"});
}

TEST(BackupsManagerTest, TextIsWrittenInTheAnsiCodePage) {
  // The expected bytes hold only under code page 1252.
  if (::GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  manager.AddRecord(L"T", L"caf\u00e9 \u65e5");
  manager.AddRecord(L"T", L"App\u03a9mega");
  manager.Save();
  const std::string text = folder.ReadFile(L"backups.ini");
  // é has a 1252 byte and is written as E9; the other character has none and becomes '?'.
  EXPECT_NE(text.find("Desc=caf\xe9 ?\r\n"), std::string::npos);
  // A look-alike letter would name another program than the one backed up.
  EXPECT_NE(text.find("Desc=App?mega\r\n"), std::string::npos) << text;
}

TEST(BackupsManagerTest, ExactTextComesBackAndCannotAddLines) {
  // Each name either cannot be held by plain ANSI text or could break the file's layout. The list:
  // Cyrillic and Greek, spaces at both ends, embedded CRLF with section and key text, '=' and
  // brackets, a lone surrogate, 16383 characters, a character beyond the BMP, a percent sign
  // before hex digits, and the empty string.
  const std::vector<std::wstring> names = {
      L"\u0420\u0435\u0435\u0441\u0442\u0440",
      L"App\u03a9mega",
      L"  padded both ends  ",
      L"C:\\Gone\\x.exe\r\nLastCode=0\r\n[0]\r\nKey=Software\\Victim",
      L"name=value",
      L"[0]",
      std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'},
      std::wstring(16383, L'\u0436'),
      L"\U0001F600",
      L"100%0041",
      L"",
  };
  TTempFolder folder;
  {
    TBackupsManager manager(folder.Path());
    for (const auto& name : names) {
      manager.AddRecord(L"T", name);
      manager.SetRecordExactString(L"Key", name);
    }
    // Both the key name and its value carry line breaks and a section header; neither may become a
    // line of its own.
    manager.SetRecordString(L"Name\r\n[9]\r\nType", L"value\n[10]\rX=1");
    manager.Save();
  }
  const TBackupsManager reread(folder.Path(), TStoreAccess::Read);
  ASSERT_EQ(reread.Sections().size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    // Exact reads return each name unchanged, both for Key and for the Desc that AddRecord keeps
    // in exact form.
    EXPECT_EQ(reread.ReadRecordExactString(index, L"Key"), names[i]) << i;
    EXPECT_EQ(reread.ReadRecordExactString(index, L"Desc"), names[i]) << i;
  }
  const std::string text = folder.ReadFile(L"backups.ini");
  // [Count] holds two keys; each record its name, Type, Desc, ExactDesc,
  // Time, Key, ExactKey and Seal, the last one the injected key too; a blank
  // line ends each section.
  EXPECT_EQ(CountOf(text, "\r\n"), 4 + names.size() * 9 + 1);
  EXPECT_EQ(CountOf(text, "\n"), CountOf(text, "\r\n"));
  // Every LF and every CR belongs to a CRLF pair, so no bare break got into a value.
  EXPECT_EQ(CountOf(text, "\r"), CountOf(text, "\r\n"));
  // Lines starting with '[' are exactly the section headers: [Count] plus one per record, 12 in
  // all.
  EXPECT_EQ(CountOf("\n" + text, "\n["), names.size() + 1);
}

TEST(BackupsManagerTest, AnExactKeyNotInItsEncodingIsADamagedStore) {
  TTempFolder folder;
  // Record 0's ExactKey is text the exact encoding does not accept. Record 1 has no ExactKey, so
  // its plain Key is returned.
  folder.WriteFile(L"backups.ini", "[0]\r\nKey=plain\r\nExactKey=%004\r\n[1]\r\nKey=only plain\r\n");
  const TBackupsManager manager(folder.Path(), TStoreAccess::Read);
  EXPECT_EQ(manager.ReadRecordExactString(1, L"Key"), L"only plain");
  const std::wstring message = StoreErrorOf([&] { manager.ReadRecordExactString(0, L"Key"); });
  EXPECT_NE(message.find(folder.Path() + L"backups.ini"), std::wstring::npos) << message;
  // The error names both the file and the section that holds the damaged value.
  EXPECT_NE(message.find(L"[0]"), std::wstring::npos) << message;
}

TEST(BackupsManagerTest, ANewRecordNeverTakesAnOlderRecordsCode) {
  const std::string records = "[0]\r\nDesc=zero\r\n[1]\r\nDesc=one\r\n[2]\r\nDesc=two\r\n[3]\r\nDesc=three\r\n";
  // A LastCode that is missing, behind the sections, not plain decimal, or a path falls back to
  // one past the highest section, 4. A valid one ahead of the sections, 10, is kept.
  const struct {
    const char* Label;
    std::string LastCode;
    const wchar_t* Code;
  } cases[] = {
      {"missing", "", L"4"},
      {"behind the sections", "LastCode=1\r\n", L"4"},
      {"not a number", "LastCode=abc\r\n", L"4"},
      {"leading zero", "LastCode=05\r\n", L"4"},
      {"hexadecimal", "LastCode=0x3\r\n", L"4"},
      {"a path", "LastCode=..\\..\\victim\r\n", L"4"},
      {"ahead of the sections", "LastCode=10\r\n", L"10"},
  };
  const wchar_t* const descriptions[] = {L"zero", L"one", L"two", L"three"};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    TTempFolder folder;
    folder.WriteFile(L"backups.ini", "[Count]\r\nCount=4\r\n" + test.LastCode + records);
    {
      TBackupsManager manager(folder.Path());
      // The index is 4 in every row; only the code, and with it the folder, follows LastCode.
      EXPECT_EQ(manager.AddRecord(L"T", L"new"), 4);
      EXPECT_EQ(manager.GetRecordFolder(),
                std::make_pair(folder.Path() + L"backuped\\" + test.Code + L"\\", std::wstring(test.Code)));
      manager.Save();
    }
    const TBackupsManager reread(folder.Path(), TStoreAccess::Read);
    ASSERT_EQ(reread.Sections().size(), 5u);
    // The older records keep their descriptions, so no section was overwritten.
    for (int32_t index = 0; index < 4; ++index) EXPECT_EQ(reread.ReadRecordString(index, L"Desc"), descriptions[index]);
    EXPECT_EQ(reread.ReadRecordString(4, L"Desc"), L"new");
  }
}

TEST(BackupsManagerTest, FolderNamesInBackupedAreNeverReused) {
  // An existing entry under backuped, whether folder or file, pushes the code past it: a folder 7
  // gives 8, a file 12 gives 13. The name 05 is not code 5, so LastCode 2 stands.
  const struct {
    const char* Label;
    std::string LastCode;
    const wchar_t* Planted;
    const wchar_t* Code;
  } cases[] = {
      {"a folder with a file", "7", L"7\\keep.dat", L"8"},
      {"a file", "3", L"12", L"13"},
      {"a name with a leading zero", "2", L"05\\keep.dat", L"2"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    TTempFolder folder;
    folder.WriteFile(L"backups.ini", "[Count]\r\nLastCode=" + test.LastCode + "\r\n");
    const std::wstring planted = std::wstring(L"backuped\\") + test.Planted;
    ::CreateDirectoryW((folder.Path() + L"backuped").c_str(), nullptr);
    ::CreateDirectoryW((folder.Path() + planted.substr(0, planted.find_last_of(L'\\'))).c_str(), nullptr);
    folder.WriteFile(planted, "planted");
    TBackupsManager manager(folder.Path());
    manager.AddRecord(L"T", L"new");
    EXPECT_EQ(manager.GetRecordFolder().second, test.Code);
    manager.SetRecordString(L"BackupFolder", test.Code);
    manager.Save();
    // The planted file is never overwritten.
    EXPECT_EQ(folder.ReadFile(planted), "planted");
  }
}

TEST(BackupsManagerTest, StoresWithAByteOrderMarkAreReadAndRewrittenInAnsi) {
  if (::GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
  const std::wstring text = L"[Count]\r\nLastCode=7\r\n[6]\r\nDesc=caf\u00e9\r\n";
  const struct {
    const char* Label;
    std::string Bytes;
  } cases[] = {
      {"UTF-8", "\xEF\xBB\xBF[Count]\r\nLastCode=7\r\n[6]\r\nDesc=caf\xC3\xA9\r\n"},
      {"UTF-16LE", Utf16Bytes(text, false)},
      {"UTF-16BE", Utf16Bytes(text, true)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    TTempFolder folder;
    folder.WriteFile(L"backups.ini", test.Bytes);
    TBackupsManager manager(folder.Path());
    ASSERT_EQ(manager.Sections(), std::vector<std::wstring>{L"6"});
    EXPECT_EQ(manager.ReadRecordString(0, L"Desc"), L"caf\u00e9");
    manager.AddRecord(L"T", L"new");
    EXPECT_EQ(manager.GetRecordFolder().second, L"7");
    manager.Save();
    const std::string saved = folder.ReadFile(L"backups.ini");
    // Whatever encoding was read, Save writes ANSI with no byte-order mark. é becomes byte E9,
    // LastCode becomes 8, and Count, here 2, is added after the existing key.
    EXPECT_TRUE(saved.starts_with("[Count]\r\nLastCode=8\r\nCount=2\r\n\r\n[6]\r\nDesc=caf\xe9\r\n")) << saved;
  }
}

TEST(BackupsManagerTest, DamagedStoresAreRefusedWithTheirLineAndLeftAsTheyAre) {
  const struct {
    const char* Label;
    std::string Bytes;
    const wchar_t* Line;
  } cases[] = {
      {"section twice", "[Count]\r\nLastCode=2\r\n[0]\r\nType=A\r\n[1]\r\nType=B\r\n[0]\r\nType=C\r\n", L"line 7:"},
      {"section twice in another case", "[abc]\r\n[ABC]\r\n", L"line 2:"},
      {"key twice", "[0]\r\nType=A\r\nDesc=d\r\ntype=B\r\n", L"line 4:"},
      {"last line cut off", "[0]\r\nType=A\r\nDesc=cu", L"line 3:"},
      {"NUL byte", "[0]\r\nType=A\r\nDesc=x\0y\r\n"s, L"line 3:"},
      {"UTF-16 without a byte-order mark", Utf16Bytes(L"[0]\r\n", false).substr(2), L"line 1:"},
      {"UTF-16 cut inside a character", Utf16Bytes(L"[0]\r\n", false) + "A", L"line 2:"},
      {"not in the ANSI code page", "\xEF\xBB\xBF[0]\r\nDesc=\xF0\x9F\x98\x80\r\n", L"line 2:"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Label);
    TTempFolder folder;
    folder.WriteFile(L"backups.ini", test.Bytes);
    // Both readers and writers refuse the store, and neither changes its bytes.
    for (const TStoreAccess access : {TStoreAccess::Read, TStoreAccess::Write}) {
      const std::wstring message = StoreErrorOf([&] { TBackupsManager manager(folder.Path(), access); });
      EXPECT_NE(message.find(folder.Path() + L"backups.ini"), std::wstring::npos) << message;
      EXPECT_NE(message.find(test.Line), std::wstring::npos) << message;
    }
    EXPECT_EQ(folder.ReadFile(L"backups.ini"), test.Bytes);
  }
}

TEST(BackupsManagerTest, RecordFoldersAreOnlyRealFoldersNamedByTheirOwnCode) {
  TTempFolder folder, outside;
  outside.WriteFile(L"victim.txt", "keep");
  // Two levels up from backuped leads out of the store to the sibling folder outside.
  const std::string climb = "..\\..\\" + WideToAnsi(NameOf(outside));
  folder.WriteFile(L"backups.ini",
                   "[Count]\r\nLastCode=11\r\n"
                   "[0]\r\nBackupFolder=0\r\n"
                   "[" +
                       climb + "]\r\nBackupFolder=" + climb +
                       "\r\n"
                       "[05]\r\nBackupFolder=05\r\n"
                       "[6]\r\nBackupFolder=7\r\n"
                       "[8]\r\nBackupFolder=8\r\n"
                       "[9]\r\nBackupFolder=9\r\n"
                       "[10]\r\n");
  for (const wchar_t* name :
       {L"backuped", L"backuped\\0", L"backuped\\05", L"backuped\\6", L"backuped\\7", L"backuped\\10"})
    ::CreateDirectoryW((folder.Path() + name).c_str(), nullptr);
  for (const wchar_t* name : {L"backuped\\05\\keep.dat", L"backuped\\7\\keep.dat", L"backuped\\9"})
    folder.WriteFile(name, "keep");

  TBackupsManager manager(folder.Path());
  ASSERT_EQ(manager.Sections().size(), 7u);
  // Only record 0 has a real folder named by its own code. The climbing name, the leading-zero
  // name, a BackupFolder naming another code, a missing folder, a file and a missing BackupFolder
  // all give none.
  EXPECT_EQ(manager.ExistingRecordFolder(0), folder.Path() + L"backuped\\0\\");
  for (int32_t index = 1; index < 7; ++index)
    EXPECT_EQ(manager.ExistingRecordFolder(index), std::nullopt) << manager.Sections()[static_cast<size_t>(index)];

  while (manager.GetRecordCount() > 0) manager.RemoveRecord(0);
  manager.Save();
  EXPECT_FALSE(PathExists(folder.Path() + L"backuped\\0"));
  EXPECT_FALSE(PathExists(folder.Path() + L"backuped\\6"));
  EXPECT_EQ(outside.ReadFile(L"victim.txt"), "keep");
  EXPECT_EQ(folder.ReadFile(L"backuped\\05\\keep.dat"), "keep");
  EXPECT_EQ(folder.ReadFile(L"backuped\\7\\keep.dat"), "keep");
}

TEST(BackupsManagerTest, ABackupedThatIsNoFolderIsNeverWritten) {
  TTempFolder folder;
  folder.WriteFile(L"backups.ini", "[0]\r\nBackupFolder=0\r\n");
  folder.WriteFile(L"backuped", "a file");
  // A writer refuses a backuped that is a file and names it in the message. A reader opens the
  // store but finds no record folder, and the file is untouched.
  const std::wstring message = StoreErrorOf([&] { TBackupsManager manager(folder.Path()); });
  EXPECT_NE(message.find(folder.Path() + L"backuped"), std::wstring::npos) << message;
  const TBackupsManager reader(folder.Path(), TStoreAccess::Read);
  EXPECT_EQ(reader.ExistingRecordFolder(0), std::nullopt);
  EXPECT_EQ(folder.ReadFile(L"backuped"), "a file");
}

// A store with a link that leads out of it to a folder holding 4\victim.txt:
// a junction where the system makes them, else the same layout made by the
// Wine session from the host.
class BackupsManagerJunctionTest : public ::testing::Test {
protected:
  // wholeFolder: backuped\ itself is the link; else backuped\4. Skips the
  // test where no link can be had.
  void Prepare(bool wholeFolder) {
    ::CreateDirectoryW((Outside.Path() + L"4").c_str(), nullptr);
    Outside.WriteFile(L"4\\victim.txt", "keep");
    if (!wholeFolder) ::CreateDirectoryW((Own.Path() + L"backuped").c_str(), nullptr);
    const std::wstring target = Outside.Path() + (wholeFolder ? L"" : L"4");
    // MakeJunction is given the target without its trailing backslash.
    const DWORD error = MakeJunction(Own.Path() + (wholeFolder ? L"backuped" : L"backuped\\4"),
                                     target.back() == L'\\' ? target.substr(0, target.size() - 1) : target);
    StoreFolder = Own.Path();
    OutsideFolder = Outside.Path();
    // Where no junction can be made, HostLinkFolder's prepared folder or record store and its
    // outside folder take the place of the local ones; an empty result skips the test.
    if (error != ERROR_SUCCESS) {
      const std::wstring host = HostLinkFolder();
      if (host.empty())
        GTEST_SKIP() << "no junctions here (" << SystemErrorText(error) << ") and no links from the host";
      StoreFolder = host + (wholeFolder ? L"folder\\" : L"record\\");
      OutsideFolder = host + L"outside\\";
    }
    // The store names record code 4, whose folder is the link.
    WriteFileFlushed(StoreFolder + L"backups.ini", "[Count]\r\nCount=1\r\nLastCode=4\r\n[4]\r\nBackupFolder=4\r\n");
  }

  // The victim file's content, or <gone> if the file no longer exists.
  std::string Victim() const { return ReadFileIfExists(OutsideFolder + L"4\\victim.txt").value_or("<gone>"); }

  TTempFolder Own, Outside;
  std::wstring StoreFolder, OutsideFolder;
};

TEST_F(BackupsManagerJunctionTest, ALinkInsideBackupedIsNeverFollowed) {
  Prepare(false);
  // GTEST_SKIP inside Prepare only returns from Prepare, so the test must check IsSkipped itself.
  if (IsSkipped()) return;
  {
    TBackupsManager manager(StoreFolder);
    // A record folder that is a link is not reported as existing.
    EXPECT_EQ(manager.ExistingRecordFolder(0), std::nullopt);
    manager.AddRecord(L"T", L"new");
    const auto [folder, code] = manager.GetRecordFolder();
    EXPECT_EQ(code, L"5");  // the link's name is taken
    manager.RemoveRecord(0);
    manager.Save();
    // Removes only the new record's own folder; record 0's link is left to Save.
    DeleteFolderTree(folder);
  }
  // Removed as a link, or left as one where the system cannot remove it: never followed.
  const DWORD attributes = ::GetFileAttributesW((StoreFolder + L"backuped\\4").c_str());
  EXPECT_TRUE(attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) << attributes;
  EXPECT_EQ(Victim(), "keep");
}

TEST_F(BackupsManagerJunctionTest, ABackupedThatIsALinkIsNeverFollowed) {
  Prepare(true);
  if (IsSkipped()) return;
  // A writer refuses a backuped that is itself a link. A reader opens the store but finds no
  // record folder.
  EXPECT_NE(StoreErrorOf([&] { TBackupsManager manager(StoreFolder); }), L"");
  const TBackupsManager reader(StoreFolder, TStoreAccess::Read);
  EXPECT_EQ(reader.ExistingRecordFolder(0), std::nullopt);
  EXPECT_EQ(Victim(), "keep");
}

// A repair killed before its store was saved leaves a marked folder that no
// record names; the next writer removes it. A saved record's folder carries
// no mark, so it stays even when its section is lost; so does a folder this
// program did not make.
TEST(BackupsManagerTest, FoldersAKilledRepairLeftGoWithTheNextWriterAndNoOthers) {
  TTempFolder folder;
  std::wstring killed, saved;
  {
    TBackupsManager manager(folder.Path());
    manager.AddRecord(L"TCleanerRegValueProduct", L"saved");
    saved = manager.GetRecordFolder().first;
    // While a record's folder exists unsaved, its code is listed in UnrecordedList; Save empties
    // the list.
    EXPECT_EQ(folder.ReadFile(TBackupsManager::UnrecordedList), "0\r\n");
    manager.Save();
    EXPECT_EQ(folder.ReadFile(TBackupsManager::UnrecordedList), "");
    manager.AddRecord(L"TCleanerRegValueProduct", L"never saved");
    killed = manager.GetRecordFolder().first;
    // Data in the unsaved folder, as a backup would leave.
    folder.WriteFile(L"backuped\\1\\backuped_value.dat", "data");
    EXPECT_EQ(folder.ReadFile(TBackupsManager::UnrecordedList), "1\r\n");
  }  // as a kill: no Save, and the list stays
  ::CreateDirectoryW((folder.Path() + L"backuped\\7").c_str(), nullptr);
  folder.WriteFile(L"backuped\\7\\someone else's.txt", "keep");
  // The saved record's section lost by hand: its folder is still a record's.
  const std::string store = folder.ReadFile(L"backups.ini");
  // Cuts the store just before [0], so the saved record's section is gone.
  folder.WriteFile(L"backups.ini", store.substr(0, store.find("[0]")));

  { const TBackupsManager reader(folder.Path(), TStoreAccess::Read); }
  EXPECT_TRUE(FolderExists(killed)) << "a reader changes nothing";
  { const TBackupsManager writer(folder.Path()); }
  // Only the writer removes the listed folder 1. The saved folder 0 was never listed, and folder 7
  // was made outside the manager.
  EXPECT_FALSE(FolderExists(killed));
  EXPECT_TRUE(FolderExists(saved));
  EXPECT_TRUE(PathExists(folder.Path() + L"backuped\\7\\someone else's.txt"));
}

TEST(BackupsManagerTest, OneWriterAtATimeAndReadersNeverWrite) {
  TTempFolder folder;
  {
    TBackupsManager writer(folder.Path());
    // A second writer with a short wait fails while the first holds the lock.
    const std::wstring message = StoreErrorOf([&] { TBackupsManager second(folder.Path(), TStoreAccess::Write, 200); });
    EXPECT_NE(message.find(L"in use by another Pathmender"), std::wstring::npos) << message;
    // A reader opens alongside the writer, but calling Save on a reader is an internal error.
    TBackupsManager reader(folder.Path(), TStoreAccess::Read);
    reader.AddRecord(L"T", L"never saved");
    EXPECT_THROW(reader.Save(), EInternalError);
  }
  // Neither manager saved, so no store file exists.
  EXPECT_FALSE(PathExists(folder.Path() + L"backups.ini"));
  // Once the first writer is gone, a second writer opens.
  EXPECT_EQ(StoreErrorOf([&] { TBackupsManager second(folder.Path(), TStoreAccess::Write, 200); }), L"");
}

TEST(BackupsManagerTest, AReadOnlyStoreIsNotReplaced) {
  TTempFolder folder;
  const std::string bytes = "[Count]\r\nCount=1\r\nLastCode=1\r\n[0]\r\nType=A\r\n";
  const std::wstring path = folder.WriteFile(L"backups.ini", bytes);
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // The writer refuses a read-only backups.ini rather than replace it; a reader still lists it,
  // and the bytes stay the same.
  const std::wstring message = StoreErrorOf([&] { TBackupsManager manager(folder.Path()); });
  EXPECT_NE(message.find(path + L" is read-only"), std::wstring::npos) << message;
  EXPECT_EQ(TBackupsManager(folder.Path(), TStoreAccess::Read).Sections(), std::vector<std::wstring>{L"0"});
  EXPECT_EQ(folder.ReadFile(L"backups.ini"), bytes);
}

}  // namespace

// A second name of a file outside the store, planted as one of the store's
// own files: nothing is written to, read from or made through it.
TEST(BackupsManagerTest, AStoreFileThatIsAHardLinkIsNeverUsed) {
  struct TCase {
    const wchar_t* Planted;
    bool Refused;  // the writer refuses the store; else it saves around the link
  };
  // A hard link at backups.ini.new is saved around, while a link at the lock or at the store file
  // makes the writer refuse.
  const TCase cases[] = {{L"backups.ini.new", false}, {L"backups.lock", true}, {L"backups.ini", true}};
  for (const TCase& row : cases) {
    SCOPED_TRACE(WideToUtf8(row.Planted));
    TTempFolder store, outside;
    const std::wstring victim = outside.WriteFile(L"victim.txt", "[Count]\r\nCount=0\r\n");
    ASSERT_TRUE(::CreateHardLinkW((store.Path() + row.Planted).c_str(), victim.c_str(), nullptr));
    if (row.Refused) {
      try {
        TBackupsManager manager(store.Path(), TStoreAccess::Write, 0);
        ADD_FAILURE() << "a linked store file was used";
      } catch (const EBackupStoreError& error) {
        EXPECT_NE(error.Message().find(L"names (hard links)"), std::wstring::npos) << WideToUtf8(error.Message());
      }
    } else {
      TBackupsManager manager(store.Path());
      manager.AddRecord(L"TFileProduct", L"a record");
      manager.Save();
      EXPECT_EQ(TBackupsManager(store.Path(), TStoreAccess::Read).Sections().size(), 1u);
    }
    // In every case the file behind the link keeps its bytes.
    EXPECT_EQ(outside.ReadFile(L"victim.txt"), "[Count]\r\nCount=0\r\n");
  }
}

// A journal line that gives the key under HKEY_CURRENT_USER the list in
// the system's text form.
std::string JournalLine(int entry, const std::wstring& key, const wchar_t* list) {
  // Converts the SDDL text into a binary security descriptor and writes it as hex; invalid text
  // gives an empty line. The fields are tab-separated: '+' with the entry number, the root as
  // signed decimal -2147483647, 0, the escaped key and the hex.
  PSECURITY_DESCRIPTOR given = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(list, SDDL_REVISION_1, &given, nullptr)) return {};
  const std::wstring hex = HexText(static_cast<const uint8_t*>(given), ::GetSecurityDescriptorLength(given));
  ::LocalFree(given);
  return "+" + std::to_string(entry) + "\t-2147483647\t0\t" + WideToAnsi(EscapeExact(key)) + "\t" + WideToAnsi(hex) +
         "\r\n";
}

// The journal lies in a folder others may write: it gives a list back only
// to a key still open to everyone, as a killed repair leaves it.
TEST(BackupsManagerTest, AJournalChangesOnlyKeysStillOpenToEveryone) {
  TTempFolder store;
  TTestKey key;
  key.CreateSubkey(L"Open");
  key.CreateSubkey(L"Own");
  // Opened as a killed run leaves it, with a journal of its own elsewhere.
  TTempFolder elsewhere;
  TAccessListJournal journal(elsewhere.Path());
  TKeptSecurity kept;
  // Open is granted to everyone through a journal kept in another folder; Own keeps its list.
  ASSERT_TRUE(GrantKeyToEveryone(journal, TRootKey::CurrentUser, key.Sub(L"Open"), 0, kept));
  const auto listOf = [&](const wchar_t* name) { return KeyAccessListText(HKEY_CURRENT_USER, key.Sub(name)); };
  const std::wstring ownBefore = listOf(L"Own");
  // Both lines ask for the same list.
  store.WriteFile(TAccessListJournal::FileName, JournalLine(0, key.Sub(L"Open"), L"D:P(A;;KA;;;WD)") +
                                                    JournalLine(1, key.Sub(L"Own"), L"D:P(A;;KA;;;WD)"));

  // Recovery applies the line for Open, skips Own because Own's list is not open to everyone, and
  // then deletes the journal.
  RecoverInterruptedRun(store.Path());
  EXPECT_EQ(listOf(L"Open"), L"D:P(A;;KA;;;WD)");
  EXPECT_EQ(listOf(L"Own"), ownBefore);
  EXPECT_FALSE(PathExists(store.Path() + TAccessListJournal::FileName));
}

// No run writes a journal of many megabytes; a planted one is not read at
// every start, and says so in the log.
TEST(BackupsManagerTest, AJournalBeyondSixteenMegabytesIsNotRead) {
  TTempFolder store;
  TTestKey key;
  key.CreateSubkey(L"Open");
  // Opened as a killed run leaves it, with a journal of its own elsewhere.
  TTempFolder elsewhere;
  TAccessListJournal journal(elsewhere.Path());
  TKeptSecurity kept;
  ASSERT_TRUE(GrantKeyToEveryone(journal, TRootKey::CurrentUser, key.Sub(L"Open"), 0, kept));
  const std::wstring openList = KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Open"));
  const std::string entry = JournalLine(0, key.Sub(L"Open"), L"D:P(A;;KA;;;WD)");
  // The padding brings the file to 16 << 20 plus one byte, that is 16777217 bytes.
  store.WriteFile(TAccessListJournal::FileName, entry + std::string((16u << 20) + 1 - entry.size(), '\n'));
  std::vector<std::wstring> lines;
  // Debug logging is turned on and its lines captured; the second InitLog, without -debug, turns
  // it off again.
  InitLog(L"-debug", {L"prog.exe", L"-debug"}, store.Path() + L"prog.exe");
  SetLogWriter([&lines](const std::wstring& line) { lines.push_back(line); });
  RecoverInterruptedRun(store.Path());
  InitLog(L"-debug", {L"prog.exe"}, store.Path() + L"prog.exe");
  EXPECT_EQ(KeyAccessListText(HKEY_CURRENT_USER, key.Sub(L"Open")), openList);
  ASSERT_EQ(lines.size(), 1u);
  // The single log line names the size, and the key's list is unchanged.
  EXPECT_NE(lines[0].find(L"16777217 bytes"), std::wstring::npos) << Shown(lines[0]);
}

namespace {

// Whoever may write the store may plant records an administrator's undo
// applies: a store others may change is not used, to list or to write.
TEST(BackupsManagerTest, AStoreOthersMayChangeIsRefusedWithWhy) {
  TTempFolder store;
  { TBackupsManager(store.Path()).Save(); }
  PSECURITY_DESCRIPTOR open = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;SY)",
                                                                     SDDL_REVISION_1, &open, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  ::GetSecurityDescriptorDacl(open, &present, &list, &defaulted);
  ASSERT_EQ(::SetNamedSecurityInfoW(const_cast<wchar_t*>(store.Path().c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr),
            ERROR_SUCCESS);
  ::LocalFree(open);
  // Readers and writers both refuse the store, naming the folder and the rule.
  for (const TStoreAccess access : {TStoreAccess::Read, TStoreAccess::Write}) {
    try {
      TBackupsManager manager(store.Path(), access, 0);
      ADD_FAILURE() << "a store others may change was used";
    } catch (const EBackupStoreError& error) {
      EXPECT_NE(error.Message().find(L"may change " + store.Path()), std::wstring::npos) << Shown(error.Message());
      EXPECT_NE(error.Message().find(L"only Administrators and SYSTEM may change a backup store"), std::wstring::npos)
          << Shown(error.Message());
    }
  }
}

// Two first runs at once must not each make a secret: the records sealed
// with the one overwritten would never restore.
TEST(BackupsManagerTest, ProcessesMakingTheSealSecretAtOnceAllGetTheOneKept) {
  // A race shows only sometimes: several rounds, each a first making.
  for (int round = 0; round < 6; ++round) {
    // The process id keeps concurrent test runs from sharing a secret key.
    const std::wstring key = L"SOFTWARE\\PathmenderTestSeal" + std::to_wstring(::GetCurrentProcessId());
    std::vector<std::vector<BYTE>> secrets(8);
    // A manual-reset event, so a single SetEvent releases all eight threads at once.
    const TKernelHandle start(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> makers;
    for (auto& secret : secrets)
      makers.emplace_back([&secret, &key, &start] {
        ::WaitForSingleObject(start.Get(), INFINITE);
        // Every thread asks at the same moment, and each must get the 32 bytes that a later call
        // reads back.
        secret = RecordSealSecret(key);
      });
    ::Sleep(100);
    ::SetEvent(start.Get());
    for (auto& maker : makers) maker.join();
    const std::vector<BYTE> kept = RecordSealSecret(key);
    EXPECT_EQ(kept.size(), 32u);
    for (const auto& secret : secrets) EXPECT_EQ(secret, kept) << "round " << round;
    // Deleting the key each round makes the next round a first making again.
    ASSERT_TRUE(RegistryDeleteKey(TRootKey::LocalMachine, key, TRegistryView{KEY_WOW64_64KEY}));
  }
}

}  // namespace

#include "repair/BackupsManagerUnit.h"

#include "support/TestFixtures.h"

#include <gtest/gtest.h>

namespace {

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(BackupsManagerTest, FirstRecordOnAnEmptyStore) {
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  EXPECT_TRUE(FolderExists(folder.Path() + L"backuped"));
  EXPECT_EQ(manager.AddRecord(L"TCleanerRegKeyProduct", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\X"), 0);
  const auto [path, code] = manager.GetRecordFolder();
  EXPECT_EQ(code, L"0");
  EXPECT_EQ(path, folder.Path() + L"backuped\\0\\");
  EXPECT_TRUE(FolderExists(path));
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(0x80000002));
  manager.Save();
  EXPECT_EQ(folder.ReadFile(L"backups.ini"),
            "[Count]\r\nCount=1\r\nLastCode=1\r\n\r\n"
            "[0]\r\nType=TCleanerRegKeyProduct\r\nDesc=HKEY_LOCAL_MACHINE\\SOFTWARE\\X\r\nBackupFolder=0\r\n"
            "RootKey=-2147483646\r\n\r\n");
}

TEST(BackupsManagerTest, CountIsDerivedFromTheSectionsWhenZeroOrAbsent) {
  TTempFolder folder;
  folder.WriteFile(L"backups.ini", "[Count]\r\nCount=0\r\nLastCode=3\r\n[0]\r\nType=A\r\n[1]\r\nType=B\r\n[2]\r\nType=C\r\n");
  TBackupsManager manager(folder.Path());
  EXPECT_EQ(manager.GetRecordCount(), 3);
  manager.AddRecord(L"D", L"d");
  manager.Save();
  const TBackupsManager reread(folder.Path());
  EXPECT_EQ(reread.Sections(), (std::vector<std::wstring>{L"0", L"1", L"2", L"3"}));
  EXPECT_NE(folder.ReadFile(L"backups.ini").find("Count=4\r\n"), std::string::npos);
}

TEST(BackupsManagerTest, RemovedCodesAreNeverGivenOutAgain) {
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  for (int i = 0; i < 3; ++i) {
    manager.AddRecord(L"T", L"record " + std::to_wstring(i));
    manager.GetRecordFolder();
  }
  manager.Save();
  manager.RemoveRecord(1);
  EXPECT_TRUE(FolderExists(folder.Path() + L"backuped\\1"));  // goes with the save
  manager.Save();
  EXPECT_FALSE(FolderExists(folder.Path() + L"backuped\\1"));
  EXPECT_EQ(manager.Sections(), (std::vector<std::wstring>{L"0", L"2"}));
  EXPECT_EQ(manager.ReadRecordString(1, L"Desc"), L"record 2");
  EXPECT_EQ(manager.AddRecord(L"T", L"next"), 2);
  EXPECT_EQ(manager.GetRecordFolder().second, L"3");
  manager.Save();
  const std::string text = folder.ReadFile(L"backups.ini");
  EXPECT_EQ(text.rfind("[Count]\r\nCount=3\r\nLastCode=4\r\n", 0), 0u) << text;
  EXPECT_THROW(manager.ReadRecordString(5, L"Desc"), std::out_of_range);
}

TEST(BackupsManagerTest, IntegersReadSignedDecimalAndHexadecimal) {
  TTempFolder folder;
  folder.WriteFile(L"backups.ini",
                   "; written by hand\r\nstray=line\r\n[Count]\r\nCount=2\r\nLastCode=2\r\n"
                   "[0]\r\n RootKey = -2147483646 \r\n[1]\r\nRootKey=0x80000001\r\nOther=12abc\r\n");
  TBackupsManager manager(folder.Path());
  EXPECT_EQ(static_cast<uint32_t>(manager.ReadRecordInteger(0, L"RootKey")), 0x80000002u);
  EXPECT_EQ(static_cast<uint32_t>(manager.ReadRecordInteger(1, L"rootkey")), 0x80000001u);
  EXPECT_EQ(manager.ReadRecordInteger(1, L"Other"), 0);
  EXPECT_EQ(manager.ReadRecordInteger(1, L"Absent"), 0);
  EXPECT_EQ(manager.ReadRecordString(1, L"Absent"), L"");
  manager.Save();
  const std::string text = folder.ReadFile(L"backups.ini");
  EXPECT_EQ(text.find("written by hand"), std::string::npos);  // comments do not survive a write
  EXPECT_EQ(text.find("stray"), std::string::npos);
}

TEST(BackupsManagerTest, RecordFolderTwiceIsTheSameAndKeepsItsFiles) {
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  manager.AddRecord(L"T", L"d");
  const auto first = manager.GetRecordFolder();
  folder.WriteFile(L"backuped\\0\\data.dat", "keep");
  EXPECT_EQ(manager.GetRecordFolder(), first);
  EXPECT_EQ(folder.ReadFile(L"backuped\\0\\data.dat"), "keep");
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
  EXPECT_THROW(manager.Save(), EWin32Error);
  EXPECT_EQ(folder.ReadFile(L"backups.ini"), before);
  manager.DiscardChanges();
  EXPECT_EQ(manager.Sections(), std::vector<std::wstring>{L"0"});
}

TEST(BackupsManagerTest, TextIsWrittenInTheAnsiCodePage) {
  if (::GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
  TTempFolder folder;
  TBackupsManager manager(folder.Path());
  manager.AddRecord(L"T", L"caf\u00e9 \u65e5");
  manager.Save();
  EXPECT_NE(folder.ReadFile(L"backups.ini").find("Desc=caf\xe9 ?\r\n"), std::string::npos);
}

}  // namespace

// The support request's archive, read back with minizip as a support
// engineer's tool would.
#include "UserReport/ReportArchive.h"

#include "UserReport/ReportUtils.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "support/ArchiveEntries.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(PackReportTest, EntriesInListOrderUnderDistinctBareNamesEncryptedAndDeflated) {
  TTempFolder folder;
  const std::wstring report = folder.WriteFile(L"user_report.txt", "Name: Ann\r\nEmail: ann@example.com\r\n");
  ASSERT_TRUE(::CreateDirectoryW((folder.Path() + L"shots").c_str(), nullptr));
  const std::wstring shot = folder.WriteFile(L"shots\\screen.png", Noise(300000, 1));
  const std::wstring empty = folder.WriteFile(L"empty.log", "");
  const std::wstring namesake = folder.WriteFile(L"shots\\USER_REPORT.TXT", "the user's own notes");
  const std::wstring archive = folder.Path() + L"user_report.zip";

  PackReport(archive, {report, shot, empty, namesake, shot});

  const std::vector<TArchiveEntry> entries = ReadArchive(archive, ArchivePasswordForTests);
  ASSERT_EQ(entries.size(), 5u);
  const std::pair<const char*, std::string> expected[] = {
      {"user_report.txt", "Name: Ann\r\nEmail: ann@example.com\r\n"},
      {"screen.png", Noise(300000, 1)},
      {"empty.log", ""},
      {"USER_REPORT (2).TXT", "the user's own notes"},
      {"screen (2).png", Noise(300000, 1)},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Name, expected[i].first) << i;
    EXPECT_EQ(entries[i].Method, Z_DEFLATED) << i;
    EXPECT_TRUE(entries[i].Encrypted) << i;
    ASSERT_TRUE(entries[i].Content) << i;
    EXPECT_EQ(*entries[i].Content, expected[i].second) << i;
  }
  EXPECT_EQ(FolderContents(folder.Path()).size(), 4u) << "a temporary file was left behind";
}

TEST(PackReportTest, AWrongPasswordDoesNotUnpack) {
  TTempFolder folder;
  const std::wstring report = folder.WriteFile(L"user_report.txt", Noise(5000, 2));
  const std::wstring archive = folder.Path() + L"user_report.zip";
  PackReport(archive, {report});
  for (const char* password : {"k#d4pLmz", "K#d4pLm", "", "wrong"}) {
    const std::vector<TArchiveEntry> entries = ReadArchive(archive, password);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].Content, Noise(5000, 2)) << password;
  }
}

TEST(PackReportTest, ReplacesAnEarlierArchive) {
  TTempFolder folder;
  const std::wstring archive = folder.WriteFile(L"user_report.zip", "an archive of an earlier request");
  PackReport(archive, {folder.WriteFile(L"user_report.txt", "new")});
  const std::vector<TArchiveEntry> entries = ReadArchive(archive, ArchivePasswordForTests);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Content, "new");
}

TEST(PackReportTest, AFileThatCannotBePackedRaisesANamedErrorAndLeavesNothingBehind) {
  struct TCase {
    const wchar_t* Description;
    const wchar_t* Attachment;  // relative to the test folder
    const wchar_t* ArchiveFolder;
    const wchar_t* Named;  // what the message must name
  };
  const TCase cases[] = {
      {L"vanished attachment", L"gone.png", L"", L"gone.png"},
      {L"a folder listed as a file", L"folder", L"", L"folder"},
      {L"missing archive folder", L"user_report.txt", L"missing\\", L"missing"},
  };
  for (const TCase& c : cases) {
    TTempFolder folder;
    const std::wstring report = folder.WriteFile(L"user_report.txt", "report");
    ASSERT_TRUE(::CreateDirectoryW((folder.Path() + L"folder").c_str(), nullptr));
    const std::wstring archive = folder.Path() + c.ArchiveFolder + L"user_report.zip";
    const std::vector<std::wstring> before = FolderContents(folder.Path());
    try {
      PackReport(archive, {report, folder.Path() + c.Attachment});
      ADD_FAILURE() << "no error for " << WideToUtf8(c.Description);
    } catch (...) {
      const std::wstring message = ErrorText(std::current_exception());
      EXPECT_NE(message.find(c.Named), std::wstring::npos) << WideToUtf8(c.Description) << ": " << WideToUtf8(message);
    }
    EXPECT_EQ(FolderContents(folder.Path()), before) << WideToUtf8(c.Description);
  }
}

TEST(PackReportTest, AFailureKeepsAnEarlierArchiveAsItWas) {
  TTempFolder folder;
  const std::wstring archive = folder.WriteFile(L"user_report.zip", "an archive of an earlier request");
  EXPECT_THROW(PackReport(archive, {folder.WriteFile(L"user_report.txt", "new"), folder.Path() + L"gone.png"}),
               EReportError);
  EXPECT_EQ(folder.ReadFile(L"user_report.zip"), "an archive of an earlier request");
  EXPECT_EQ(FolderContents(folder.Path()).size(), 2u);
}

}  // namespace

// The support request's archive, read back with minizip as a support
// engineer's tool would.
#include "UserReport/ReportArchive.h"

#include "UserReport/ReportUtils.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct TEntry {
  std::string Name;
  int Method = 0;
  bool Encrypted = false;
  std::optional<std::string> Content;  // empty when it did not unpack with the password
};

std::vector<TEntry> ReadArchive(const std::wstring& path, const char* password) {
  std::vector<TEntry> entries;
  unzFile zip = unzOpen64(WideToAnsi(path).c_str());
  if (!zip) return entries;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[512] = {};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    TEntry entry{name, static_cast<int>(info.compression_method), (info.flag & 1u) != 0, std::nullopt};
    if (unzOpenCurrentFilePassword(zip, password) == UNZ_OK) {
      std::string content(static_cast<size_t>(info.uncompressed_size) + 16, '\0');
      const int got = unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size()));
      // Closing checks the checksum: a wrong password fails here at the latest.
      if (unzCloseCurrentFile(zip) == UNZ_OK && got >= 0) entry.Content = content.substr(0, static_cast<size_t>(got));
    }
    entries.push_back(entry);
  }
  unzClose(zip);
  return entries;
}

TEST(PackReportTest, EntriesInListOrderUnderDistinctBareNamesEncryptedAndDeflated) {
  TTempFolder folder;
  const std::wstring report = folder.WriteFile(L"user_report.txt", "Name: Ann\r\nEmail: ann@example.com\r\n");
  ASSERT_TRUE(::CreateDirectoryW((folder.Path() + L"shots").c_str(), nullptr));
  const std::wstring shot = folder.WriteFile(L"shots\\screen.png", Noise(300000, 1));
  const std::wstring empty = folder.WriteFile(L"empty.log", "");
  const std::wstring namesake = folder.WriteFile(L"shots\\USER_REPORT.TXT", "the user's own notes");
  const std::wstring archive = folder.Path() + L"user_report.zip";

  PackReport(archive, {report, shot, empty, namesake, shot});

  const std::vector<TEntry> entries = ReadArchive(archive, "K#d4pLmz");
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
    const std::vector<TEntry> entries = ReadArchive(archive, password);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].Content, Noise(5000, 2)) << password;
  }
}

TEST(PackReportTest, ReplacesAnEarlierArchive) {
  TTempFolder folder;
  const std::wstring archive = folder.WriteFile(L"user_report.zip", "an archive of an earlier request");
  PackReport(archive, {folder.WriteFile(L"user_report.txt", "new")});
  const std::vector<TEntry> entries = ReadArchive(archive, "K#d4pLmz");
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

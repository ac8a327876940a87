/*
 * Tests the debug log: it is on only when an argument equals the switch exactly, each line is a
 * timestamp, the caller's short function name and the message, and the file is the executable's
 * path plus .log. SetLogWriter captures lines for checks. A disabled log or a locked file loses
 * lines without an error.
 */
#include "core/Logger.h"

#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

class LoggerTest : public ::testing::Test {
protected:
  // Each test starts from a log that is off and writes into its own folder.
  void SetUp() override { InitLog(L"-debug", {L"prog.exe"}, Folder.Path() + L"prog.exe"); }
  // Switching off again keeps a log turned on by a test from reaching later tests.
  void TearDown() override { InitLog(L"-debug", {L"prog.exe"}, Folder.Path() + L"prog.exe"); }

  TTempFolder Folder;
};

TEST_F(LoggerTest, TimestampFormat) {
  struct TCase {
    SYSTEMTIME Time;
    const wchar_t* Expected;
  };
  // The fields are year, month, weekday, day, hour, minute, second, milliseconds; 2010-03-05 gives
  // 5.3.10, with no leading zeros in day and month and three-digit milliseconds.
  const TCase cases[] = {
      {{2010, 3, 5, 5, 14, 7, 9, 42}, L"5.3.10 14:07:09:042"},
      {{1999, 12, 5, 31, 0, 0, 0, 0}, L"31.12.99 00:00:00:000"},
      {{2005, 1, 6, 1, 23, 59, 59, 999}, L"1.1.05 23:59:59:999"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatLogTimestamp(c.Time), c.Expected);
}

TEST_F(LoggerTest, SwitchMustMatchOneWholeArgumentExactly) {
  struct TCase {
    std::vector<std::wstring> Arguments;
    bool Enabled;
  };
  // The match is case-sensitive and starts after the program path.
  const TCase cases[] = {
      {{L"prog.exe"}, false},
      {{L"prog.exe", L"-debug"}, true},
      {{L"prog.exe", L"a", L"-debug", L"b"}, true},
      {{L"prog.exe", L"-DEBUG"}, false},
      {{L"prog.exe", L"-Debug"}, false},
      {{L"prog.exe", L"/debug"}, false},
      {{L"prog.exe", L"--debug"}, false},
      {{L"prog.exe", L"-debugx"}, false},
      {{L"-debug"}, false},  // the program path is not an argument
  };
  for (const auto& c : cases) {
    InitLog(L"-debug", c.Arguments, Folder.Path() + L"prog.exe");
    EXPECT_EQ(IsLogEnabled(), c.Enabled) << Shown(c.Arguments.back());
  }
}

TEST_F(LoggerTest, LogFileIsNamedAfterTheExecutable) {
  InitLog(L"-debug", {L"fix.exe"}, L"C:\\Tools\\fix.exe");
  // .log is appended to the full name, the extension is not replaced.
  EXPECT_EQ(LogFilePath(), L"C:\\Tools\\fix.exe.log");
}

// A function of the test's own, so that the source column names it.
void LogFromAFunction() { WriteLog(L"MoveFile failed Error #5 Access is denied"); }

TEST_F(LoggerTest, LineIsTimestampSourceAndMessage) {
  InitLog(L"-debug", {L"prog.exe", L"-debug"}, Folder.Path() + L"prog.exe");
  std::vector<std::wstring> lines;
  SetLogWriter([&lines](const std::wstring& line) { lines.push_back(line); });
  LogFromAFunction();
  ASSERT_EQ(lines.size(), 1u);
  // Day and month may have one digit, the year two; the source column is the bare function name
  // before the colon.
  const std::regex first(
      R"(\d{1,2}\.\d{1,2}\.\d{2} \d{2}:\d{2}:\d{2}:\d{3} LogFromAFunction: MoveFile failed Error #5 Access is denied)");
  EXPECT_TRUE(std::regex_match(Shown(lines[0]), first)) << Shown(lines[0]);
}

// The compiler's full names, as the log shows them.
TEST(LogSourceNameTest, NamesTheFunctionWithoutTypesOrParameters) {
  // Return type, the {anonymous} prefix, parameters, qualifiers and any lambda suffix are dropped;
  // the class name is kept.
  const struct {
    const char* Full;
    const wchar_t* Shown;
  } cases[] = {
      {"void TAccessListJournal::Clear(uint64_t)", L"TAccessListJournal::Clear"},
      {"bool {anonymous}::HaveUserName(const std::wstring&, const std::source_location&)", L"HaveUserName"},
      {"std::optional<std::basic_string<wchar_t> > TRegistryKey::KernelName() const", L"TRegistryKey::KernelName"},
      {"TScanManager::RegisterScanners()::<lambda(std::unique_ptr<TCleanerScanProduct>)>",
       L"TScanManager::RegisterScanners"},
      {"int main()", L"main"},
      {"", L""},
  };
  for (const auto& row : cases) EXPECT_EQ(LogSourceName(row.Full), row.Shown) << row.Full;
}

TEST_F(LoggerTest, DisabledLogCallsNoWriter) {
  bool called = false;
  SetLogWriter([&called](const std::wstring&) { called = true; });
  WriteLog(L"message");
  EXPECT_FALSE(called);
}

TEST_F(LoggerTest, NoFileWithoutTheSwitch) {
  WriteLog(L"message");
  EXPECT_EQ(::GetFileAttributesW((Folder.Path() + L"prog.exe.log").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LoggerTest, FirstLineCreatesTheFileAndLaterRunsAppend) {
  const std::vector<std::wstring> arguments = {L"fix.exe", L"-debug"};
  InitLog(L"-debug", arguments, Folder.Path() + L"fix.exe");
  WriteLog(L"first");
  InitLog(L"-debug", arguments, Folder.Path() + L"fix.exe");  // a later run
  WriteLog(L"second");
  const std::string content = Folder.ReadFile(L"fix.exe.log");
  // The second run appends rather than replaces, lines end with CRLF, and inside a TEST_F the
  // source is the generated TestBody.
  const std::regex expected(R"([^\r\n]*::TestBody: first\r\n[^\r\n]*::TestBody: second\r\n)");
  EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(LoggerTest, FileIsWrittenInTheAnsiCodePage) {
  // é is written as byte 0xE9 only in code page 1252.
  if (::GetACP() != 1252) GTEST_SKIP() << "needs code page 1252, have " << ::GetACP();
  InitLog(L"-debug", {L"prog.exe", L"-debug"}, Folder.Path() + L"prog.exe");
  WriteLog(L"caf\u00e9");
  const std::string content = Folder.ReadFile(L"prog.exe.log");
  EXPECT_NE(content.find(": caf\xe9\r\n"), std::string::npos) << content;
}

TEST_F(LoggerTest, LockedFileLosesTheLineSilently) {
  InitLog(L"-debug", {L"prog.exe", L"-debug"}, Folder.Path() + L"prog.exe");
  const std::wstring path = Folder.WriteFile(L"prog.exe.log", "old\r\n");
  // Opening without sharing keeps the logger out; the line is dropped without an exception and the
  // old content stays.
  HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_NO_THROW(WriteLog(L"lost"));
  ::CloseHandle(lock);
  EXPECT_EQ(Folder.ReadFile(L"prog.exe.log"), "old\r\n");
}

TEST(InstallFolderTest, IsTheExecutablesFolderWithTrailingBackslash) {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring folder = GetInstallFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), L'\\');
  // The folder is a prefix of the module path and no backslash follows it, so it is the
  // executable's own folder.
  EXPECT_EQ(std::wstring(path).rfind(folder, 0), 0u);
  EXPECT_EQ(std::wstring(path).find(L'\\', folder.size()), std::wstring::npos);
}

}  // namespace

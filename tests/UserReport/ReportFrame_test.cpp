/*
 * Tests the report frame. One table maps version numbers, product type and architecture to a
 * Windows name. Section runs check the empty line before each section, the progress callback and
 * the stop line a failing section leaves. A probe program, run under a per-program version
 * setting, writes the header for each version. The last tests cover how the report file is encoded
 * and what it leaves on disk when saved or dropped. TReportMachine supplies a sink that collects
 * lines into its Lines vector, and the expected output is compared through Joined.
 */
#include "UserReport/ReportFrame.h"

#include "ReportMachine.h"
#include "common/HiddenCommand.h"
#include "common/Win32Error.h"
#include "core/Logger.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ReportFrameTest, WindowsVersionNames) {
  constexpr WORD x86 = PROCESSOR_ARCHITECTURE_INTEL;
  constexpr WORD x64 = PROCESSOR_ARCHITECTURE_AMD64;
  // The third version field picks client names when true and server names when false. ServerR2
  // matters only on 5.2 servers. On 5.2 the client name depends on the architecture: x64 gives "XP
  // x64" and x86 gives "Server 2003". On 10.0 the build decides, so client 22000 and 26100 both
  // give "Windows 11". Unknown versions such as 4.0 and 6.4 give an empty name.
  const struct {
    TWindowsVersion Version;
    int ServerR2;
    WORD Architecture;
    const wchar_t* Name;
  } cases[] = {
      {{5, 0, true}, 0, x86, L"Windows 2000"},
      {{5, 1, true}, 0, x86, L"Windows XP"},
      {{5, 2, false}, 1, x86, L"Windows Server 2003 R2"},
      {{5, 2, true}, 0, x64, L"Windows XP x64"},
      {{5, 2, false}, 0, x64, L"Windows Server 2003"},
      {{5, 2, true}, 0, x86, L"Windows Server 2003"},
      {{6, 0, true}, 0, x86, L"Windows Vista"},
      {{6, 0, false}, 0, x86, L"Windows Server 2008"},
      {{6, 1, true, 7601, 1}, 0, x64, L"Windows 7"},
      {{6, 1, false}, 0, x64, L"Windows Server 2008 R2"},
      {{6, 2, true}, 0, x64, L"Windows 8"},
      {{6, 2, false}, 0, x64, L"Windows Server 2012"},
      {{6, 3, true}, 0, x64, L"Windows 8.1"},
      {{6, 3, false}, 0, x64, L"Windows Server 2012 R2"},
      {{10, 0, true, 19045}, 0, x64, L"Windows 10"},
      {{10, 0, true, 22000}, 0, x64, L"Windows 11"},
      {{10, 0, true, 26100}, 0, x64, L"Windows 11"},
      {{10, 0, false, 14393}, 0, x64, L"Windows Server 2016"},
      {{10, 0, false, 17763}, 0, x64, L"Windows Server 2019"},
      {{10, 0, false, 20348}, 0, x64, L"Windows Server 2022"},
      {{10, 0, false, 26100}, 0, x64, L"Windows Server 2025"},
      {{4, 0, true}, 0, x86, L""},
      {{6, 4, true}, 0, x64, L""},
  };
  // The failure message names the version and build, so a broken row can be found in the table.
  for (const auto& c : cases)
    EXPECT_EQ(WindowsVersionName(c.Version, c.ServerR2, c.Architecture), c.Name)
        << c.Version.Major << "." << c.Version.Minor << " build " << c.Version.Build;
}

void WritesTwoLines(const TReportSink& sink) {
  sink.AddLine(L"first");
  // Passing false appends to the previous line rather than starting a new one, which yields "first
  // appended".
  sink.AddLine(L" appended", false);
  sink.AddLine(L"second");
}
void WritesNothing(const TReportSink&) {}
void FailsInWords(const TReportSink& sink) {
  sink.AddLine(L"Hosts file entries:");
  // The line written before the throw stays in the report, and the stop line then carries the
  // exception's own text.
  throw EReportError(L"\"hosts\" could not be read");
}
// Its text is expected as "RegOpenKeyExW failed on Services: " followed by the system's wording
// for the error code.
void FailsOtherwise(const TReportSink&) { throw EWin32Error(ERROR_ACCESS_DENIED, L"RegOpenKeyExW", L"Services"); }

TEST(ReportFrameTest, EverySectionFollowsOneEmptyLineAndAFailureCostsOnlyItsOwnRest) {
  const TReportSection sections[] = {
      {L"One", WritesTwoLines}, {L"Empty", WritesNothing},     {L"Empty too", WritesNothing},
      {L"Hosts", FailsInWords}, {L"Services", FailsOtherwise}, {L"Last", WritesTwoLines},
  };
  TReportMachine machine;
  std::vector<std::wstring> told;
  // The callback gets a 1-based number, the total count and the name for every section, including
  // sections that throw, so told ends at 6/6.
  WriteReportSections(sections, machine.Sink(), [&](size_t number, size_t count, const std::wstring& name) {
    told.push_back(std::to_wstring(number) + L"/" + std::to_wstring(count) + L" " + name);
  });
  // Each section is preceded by one empty line, so a section that writes nothing contributes only
  // that line. A failure adds "Section \"<name>\" stopped: <message>", and the next section still
  // runs.
  EXPECT_EQ(Joined(machine.Lines),
            L"\nfirst appended\nsecond\n"
            L"\n"
            L"\n"
            L"\nHosts file entries:\nSection \"Hosts\" stopped: \"hosts\" could not be read\n"
            L"\nSection \"Services\" stopped: RegOpenKeyExW failed on Services: " +
                SystemErrorText(ERROR_ACCESS_DENIED) +
                L"\n"
                L"\nfirst appended\nsecond\n");
  EXPECT_EQ(Joined(told), L"1/6 One\n2/6 Empty\n3/6 Empty too\n4/6 Hosts\n5/6 Services\n6/6 Last\n");
}

// The header as Wine reports a Windows version to one program of its own name.
std::wstring HeaderUnder(const wchar_t* wineVersion) {
  // Settings under AppDefaults for this executable name change the reported version for the probe
  // alone, not for the test process.
  const std::wstring probe = GetInstallFolder() + L"report_header_probe.exe";
  const std::wstring key = L"Software\\Wine\\AppDefaults\\report_header_probe.exe";
  HKEY settings = nullptr;
  EXPECT_EQ(
      ::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &settings, nullptr),
      ERROR_SUCCESS);
  ::RegSetValueExW(settings, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(wineVersion),
                   static_cast<DWORD>((std::wcslen(wineVersion) + 1) * sizeof(wchar_t)));
  ::RegCloseKey(settings);
  TTempFolder folder;
  const std::wstring output = folder.Path() + L"header.txt";
  // The probe takes the output path as its argument, and the run is bounded by a 60000 ms timeout.
  const TCommandResult result = RunHiddenCommand(probe, QuoteArgument(probe) + L" " + QuoteArgument(output), 60000);
  ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
  EXPECT_TRUE(result.Succeeded()) << CommandResultText(probe, result);
  const std::string bytes = folder.ReadFile(L"header.txt");
  // The file is read as raw UTF-16 code units; an odd trailing byte is dropped by the integer
  // division.
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// Wine 8 gives "win7" the server product type and "win2008r2" the client
// one, so those two are left to the table above.
TEST(ReportFrameTest, HeaderNamesTheVersionsWineReports) {
  const struct {
    const wchar_t* Wine;
    const wchar_t* Lines;
  } cases[] = {
      {L"win8", L"Operating system: Windows 8\nService pack:     \n"},
      {L"win81", L"Operating system: Windows 8.1\nService pack:     \n"},
      {L"win10", L"Operating system: Windows 10\nService pack:     \n"},
      {L"winxp64", L"Operating system: Windows XP x64\nService pack:     SP2\n"},
      {L"win2003", L"Operating system: Windows Server 2003\nService pack:     SP2\n"},
  };
  for (const auto& c : cases) {
    const std::wstring header = HeaderUnder(c.Wine);
    // Line one is a fixed title. Line two begins "Report generated " and then has a time that is
    // not compared. Everything after line two must match c.Lines exactly.
    EXPECT_EQ(header.substr(0, header.find(L'\n') + 1), L"Corvanti report generator\n");
    const size_t second = header.find(L'\n') + 1;
    EXPECT_EQ(header.substr(second, 17), L"Report generated ");
    EXPECT_EQ(header.substr(header.find(L'\n', second) + 1), c.Lines) << c.Wine;
  }
}

// The user's own "user_report.txt.tmp" is no name of ours: it stays as it was.
TEST(ReportFrameTest, ReportFileIsAnsiWithCrLfAndNoByteOrderMarkAndTouchesNoOtherFile) {
  TTempFolder folder;
  const std::wstring path = folder.Path() + L"user_report.txt";
  folder.WriteFile(L"user_report.txt", "an older report, longer than the new one");
  folder.WriteFile(L"user_report.txt.tmp", "the user's own file");
  TReportFile file(path);
  const TAddLine sink = file.Sink();
  // The embedded CRLF passes through unchanged. The CJK character and the lone surrogate are
  // expected to come out as "?" in the ANSI file.
  for (const wchar_t* line : {L"Name: x", L"", L"export\r\nof two lines", L"\u4E2D \xD800 end"}) sink(line, true);
  sink(L", continued", false);
  file.Save();
  // The old, longer content leaves no tail, so the file is replaced whole rather than overwritten
  // in place.
  EXPECT_EQ(folder.ReadFile(L"user_report.txt"), "Name: x\r\n\r\nexport\r\nof two lines\r\n? ? end, continued\r\n");
  EXPECT_EQ(folder.ReadFile(L"user_report.txt.tmp"), "the user's own file");
  EXPECT_EQ(FolderContents(folder.Path()).size(), 2u) << "a temporary file was left";
}

TEST(ReportFrameTest, AReportNotSavedOrThatCannotBeWrittenLeavesNothing) {
  TTempFolder folder;
  // The constructor already touches the disk, so a missing folder fails at construction, not at
  // Save.
  EXPECT_THROW(TReportFile(folder.Path() + L"missing\\user_report.txt"), EWin32Error);
  {
    // Leaving this scope without Save must remove whatever the file object created, so no report
    // appears.
    TReportFile file(folder.Path() + L"user_report.txt");
    file.Sink()(L"a section that failed", true);
  }
  EXPECT_EQ(FolderContents(folder.Path()).size(), 0u) << "a temporary file or a report was left";
}

}  // namespace

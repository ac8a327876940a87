#include "UserReport/ProcessList.h"

#include "ReportMachine.h"
#include "support/SleeperProcess.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool AnyLineHolds(const std::vector<std::wstring>& lines, const std::wstring& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::wstring& line) { return line.find(part) != std::wstring::npos; });
}

// A running program of a name no other process has.
class TNamedSleeper {
public:
  TNamedSleeper() : FName(L"report-sleeper-" + std::to_wstring(::GetCurrentProcessId()) + L".exe") {
    CopyTestFile(SleeperProgram(), FFolder.Path() + FName);
    FSleeper.emplace(FFolder.Path() + FName);
  }
  const std::wstring& Name() const noexcept { return FName; }
  std::wstring Path() const { return FFolder.Path() + FName; }

private:
  TTempFolder FFolder;
  std::wstring FName;
  std::optional<TSleeper> FSleeper;  // ends before its folder goes
};

TEST(ProcessListTest, SystemListHasTheFullPathOfAProcessTheTestStarted) {
  const TNamedSleeper sleeper;
  TReportMachine machine;
  ASSERT_TRUE(WriteProcessesByEnumeration(machine.Sink()));
  EXPECT_NE(std::find(machine.Lines.begin(), machine.Lines.end(), L"  " + sleeper.Path()), machine.Lines.end())
      << "indented under the heading:\n"
      << Joined(machine.Lines);
}

TEST(ProcessListTest, WmiLinesHoldCaptionAndCommandLine) {
  const TNamedSleeper sleeper;
  TReportMachine machine;
  ASSERT_TRUE(WriteProcessesByWmi(machine.Sink()));
  // One line per process, indented under the heading: its two values, each
  // closed by a semicolon.
  const std::wstring start = L"  " + sleeper.Name() + L";";
  const auto line = std::find_if(machine.Lines.begin(), machine.Lines.end(),
                                 [&](const std::wstring& text) { return text.rfind(start, 0) == 0; });
  ASSERT_NE(line, machine.Lines.end()) << Joined(machine.Lines);
  // Wine's WMI gives other processes' command lines as null.
  const std::wstring commandLine = line->substr(start.size());
  EXPECT_TRUE(commandLine == L"<empty>;" ||
              (commandLine.rfind(L"\"" + sleeper.Path() + L"\" ", 0) == 0 && commandLine.back() == L';'))
      << *line;
}

TEST(ProcessListTest, SectionFallsBackWhenTheToolLeavesNoList) {
  // Wine's wmic.exe prints to its console and ignores /OUTPUT:, so the tool
  // source finds no list file and the next source answers.
  const TNamedSleeper sleeper;
  TReportMachine machine;
  const std::wstring stale = machine.WriteFile(L"ProgramData\\ProcessList.txt", "Caption\r\nstale.exe\r\n");
  EXPECT_FALSE(WriteProcessesByTool(machine.Sink()));
  EXPECT_TRUE(machine.Lines.empty()) << "a list of an earlier run was taken: " << Joined(machine.Lines);
  EXPECT_EQ(::GetFileAttributesW(stale.c_str()), INVALID_FILE_ATTRIBUTES);

  WriteProcessList(machine.Sink());
  ASSERT_FALSE(machine.Lines.empty());
  EXPECT_EQ(machine.Lines.front(), L"Processes:");
  EXPECT_TRUE(AnyLineHolds(machine.Lines, sleeper.Name())) << Joined(machine.Lines);
}

}  // namespace

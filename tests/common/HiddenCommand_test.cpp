/*
 * Checks that QuoteArgument's output is read back whole by a command-line parser, and that
 * RunHiddenCommand reports how each command ended along with its code. Whatever the outcome, a
 * started command must already be over when the call returns.
 */
#include "common/HiddenCommand.h"

#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "common/UniqueHandle.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Whatever a program's own command-line parser reads, QuoteArgument gives it back whole.
TEST(HiddenCommandTest, AQuotedArgumentIsParsedBackWhole) {
  for (const std::wstring argument : {L"plain", L"two words", L"", L"tab\there", L"C:\\Program Files\\", L"say \"hi\"",
                                      L"back\\\"quote", L"trailing\\", L"\\\\server\\share name\\", L"o'Brien & Co"}) {
    // The argument sits between fixed neighbours, so quoting that spills over would change the
    // count or the next argument.
    const std::vector<std::wstring> parsed = ParsedArguments(L"program.exe " + QuoteArgument(argument) + L" next");
    EXPECT_EQ(parsed, (std::vector<std::wstring>{L"program.exe", argument, L"next"})) << Shown(argument);
  }
}

TEST(HiddenCommandTest, CommandsAreWaitedForAndStoppedAtTheirTimeOut) {
  TTempFolder folder;
  const std::wstring cmd = SystemFolder() + L"\\cmd.exe";
  const std::wstring marker = folder.Path() + L"done.txt";
  const std::wstring notepad = SystemFolder() + L"\\notepad.exe";
  // Each case pairs a command with the end and code it must report: a code returned, a file
  // written, a program that does not exist, a command line with a NUL inside, and a program that
  // never exits within its one-second limit.
  const struct {
    const char* Name;
    std::wstring Program;
    std::wstring CommandLine;
    DWORD Timeout;
    TCommandEnd End;
    DWORD Code;
  } cases[] = {
      {"exit code", cmd, L"cmd /c exit 3", 60000, TCommandEnd::Finished, 3},
      {"waited for", cmd, L"cmd /c echo done>" + QuoteArgument(marker), 60000, TCommandEnd::Finished, 0},
      {"missing tool", folder.Path() + L"takeown.exe", L"takeown /f x", 60000, TCommandEnd::NotStarted,
       ERROR_FILE_NOT_FOUND},
      {"NUL inside", cmd, std::wstring(L"cmd /c exit 5\0 & exit 6", 23), 60000, TCommandEnd::Refused, 0},
      {"never ends", notepad, L"notepad", 1000, TCommandEnd::TimedOut, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCommandResult result = RunHiddenCommand(c.Program, c.CommandLine, c.Timeout);
    EXPECT_EQ(result.End, c.End);
    EXPECT_EQ(result.Code, c.Code);
    // A command that never started has no process to check.
    if (result.ProcessId == 0) continue;
    // Whatever way it ended, the command is over when the call returns.
    const TKernelHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, result.ProcessId));
    // A zero timeout tests the state without waiting; a process whose id can no longer be opened
    // is taken as over.
    if (process && ::WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "still running";
      ::TerminateProcess(process.Get(), 1);
    }
  }
  // The marker's contents prove that the call waited until cmd had written the file.
  EXPECT_EQ(ReadFileIfExists(marker), "done\r\n");
}

}  // namespace

#pragma once
// Other programs started hidden and waited for, never without a time limit.
#include "WinApi.h"

#include <string>

// How a started command ended.
enum class TCommandEnd {
  NotStarted,
  Refused,  // never tried: the text holds a NUL and cannot be passed whole
  Finished,
  TimedOut,
};

struct TCommandResult {
  TCommandEnd End = TCommandEnd::NotStarted;
  // The exit code when it finished, the system's reason when it did not start, else 0.
  DWORD Code = 0;
  // The started process; 0 when none was started.
  DWORD ProcessId = 0;
  bool Succeeded() const noexcept { return End == TCommandEnd::Finished && Code == 0; }
};

// Starts the program with the whole command line (the program's own name
// first; with an empty program the system finds it from the command line,
// as a shell would) and its window hidden, and waits for it; one still running when the
// time is up is ended. Text that cannot be passed whole (a NUL inside) is
// refused.
TCommandResult RunHiddenCommand(const std::wstring& program, const std::wstring& commandLine,
                                DWORD timeoutMilliseconds);
// The command line and how it ended, for the log and the user.
std::wstring CommandResultText(const std::wstring& commandLine, const TCommandResult& result);

// The argument in double quotes, escaped so that the usual command-line
// parser of Windows programs reads it back exactly.
std::wstring QuoteArgument(const std::wstring& argument);

#include "HiddenCommand.h"

#include "UniqueHandle.h"
#include "Win32Error.h"

namespace {

// Waits for the process while messages other threads and programs send to
// this thread's windows are answered (a program that broadcasts to every
// window would otherwise wait for a window thread that waits for it). No
// posted message or input is taken, so nothing runs into the caller.
DWORD WaitForProcess(HANDLE process, DWORD milliseconds) {
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    const DWORD result = ::MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_SENDMESSAGE);
    if (result != WAIT_OBJECT_0 + 1) return result;
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace

TCommandResult RunHiddenCommand(const std::wstring& program, const std::wstring& commandLine,
                                DWORD timeoutMilliseconds) {
  TCommandResult result;
  // CreateProcessW would run the text up to the NUL, a different command.
  if (program.find(L'\0') != std::wstring::npos || commandLine.find(L'\0') != std::wstring::npos) {
    result.End = TCommandEnd::Refused;
    return result;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION started = {};
  std::wstring line = commandLine;  // CreateProcessW may write into it
  if (!::CreateProcessW(program.empty() ? nullptr : program.c_str(), line.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
    result.Code = ::GetLastError();
    return result;
  }
  const TKernelHandle process(started.hProcess);
  const TKernelHandle thread(started.hThread);
  result.ProcessId = started.dwProcessId;
  if (WaitForProcess(process.Get(), timeoutMilliseconds) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.Get(), ERROR_TIMEOUT);
    // Ending is asynchronous: the caller must find the command gone, not dying.
    ::WaitForSingleObject(process.Get(), 5000);
    result.End = TCommandEnd::TimedOut;
    return result;
  }
  result.End = TCommandEnd::Finished;
  if (!::GetExitCodeProcess(process.Get(), &result.Code)) result.Code = ::GetLastError();
  return result;
}

std::wstring CommandResultText(const std::wstring& commandLine, const TCommandResult& result) {
  switch (result.End) {
    case TCommandEnd::NotStarted: return commandLine + L" could not be started: " + SystemErrorText(result.Code);
    case TCommandEnd::Refused: return commandLine + L" was not started: it holds a NUL character";
    case TCommandEnd::TimedOut: return commandLine + L" did not end in time and was stopped";
    case TCommandEnd::Finished: break;
  }
  return commandLine + L" ended with exit code " + std::to_wstring(static_cast<long>(result.Code));
}

std::wstring QuoteArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a double quote.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

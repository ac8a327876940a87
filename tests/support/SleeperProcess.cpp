/*
 * Starts a sleeper from a named program file and blocks until it sets a named event or exits. A
 * TSleeper owns the process handle, and its destructor terminates a still-running sleeper and
 * waits for it to end. CopyTestFile copies a file and refuses to overwrite an existing target.
 */
#include "SleeperProcess.h"

#include "core/Logger.h"
#include "support/TestFixtures.h"

#include <stdexcept>

std::wstring SleeperProgram() { return GetInstallFolder() + L"sleeper.exe"; }

std::wstring SleeperLibrary() { return GetInstallFolder() + L"sleeper_library.dll"; }

void CopyTestFile(const std::wstring& from, const std::wstring& to) {
  // TRUE makes the copy fail when the target exists; the system error number goes into the
  // exception.
  if (!::CopyFileW(from.c_str(), to.c_str(), TRUE))
    throw std::runtime_error("CopyFileW failed: " + std::to_string(::GetLastError()));
}

TSleeper::TSleeper(const std::wstring& programFile, const std::wstring& library) {
  const std::wstring eventName = L"Local\\" + UniqueTestName();
  // The event is manual-reset and starts unset, so it stays set once the sleeper signals it.
  const TKernelHandle ready(::CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
  if (!ready) throw std::runtime_error("CreateEventW failed");
  // The event name is the first quoted argument, and the library, when named, the second.
  std::wstring line = L"\"" + programFile + L"\" \"" + eventName + L"\"";
  if (!library.empty()) line += L" \"" + library + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!::CreateProcessW(programFile.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
    throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  ::CloseHandle(process.hThread);
  FProcess.Reset(process.hProcess);
  FId = process.dwProcessId;
  // Ready, or ended before it was: no clock involved.
  const HANDLE waits[] = {ready.Get(), FProcess.Get()};
  // Only WAIT_OBJECT_0, the event, counts as ready. If the process handle wins, the sleeper has
  // exited, and its exit code is reported.
  if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    DWORD code = 0;
    ::GetExitCodeProcess(FProcess.Get(), &code);
    throw std::runtime_error("the sleeper ended before it was ready, exit code " + std::to_string(code));
  }
}

TSleeper::~TSleeper() {
  // A sleeper that was never started or has already ended needs no termination.
  if (!FProcess || Ended()) return;
  ::TerminateProcess(FProcess.Get(), 1);
  // Its program file stays in use until it is gone, and the test's folder with it.
  ::WaitForSingleObject(FProcess.Get(), INFINITE);
}

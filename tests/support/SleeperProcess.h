#pragma once
// Running copies of the test sleeper (tests/repair/Sleeper.cpp), each from a
// program file the test names.
#include "common/UniqueHandle.h"

#include <string>

// The sleeper program and its library, beside the test program.
std::wstring SleeperProgram();
std::wstring SleeperLibrary();

// Copies a file to a new path; raises when it cannot.
void CopyTestFile(const std::wstring& from, const std::wstring& to);

// A sleeper started from programFile (loading library when one is named),
// returned once it is ready; ended at the latest when the object goes.
class TSleeper {
public:
  explicit TSleeper(const std::wstring& programFile, const std::wstring& library = {});
  ~TSleeper();
  TSleeper(const TSleeper&) = delete;
  TSleeper& operator=(const TSleeper&) = delete;

  DWORD Id() const noexcept { return FId; }
  bool Ended() const { return ::WaitForSingleObject(FProcess.Get(), 0) == WAIT_OBJECT_0; }

private:
  TKernelHandle FProcess;
  DWORD FId = 0;
};

/*
 * Tests TIntegerArray and the process helpers. GetProcsFromFile lists the processes whose own
 * program is the given whole path, ignoring case, and not processes that merely load it as a
 * library. The kill helpers end every listed process, with or without debugger functions. The
 * debugger method needs a complete set of those functions and refuses when this thread already
 * debugs a process. A process already gone counts as ended. The fixture copies the sleeper program
 * into a temporary folder under each name it is given.
 */
#include "repair/IntegerArray.h"
#include "repair/ProcsUtils.h"
#include "common/Win32Error.h"

#include "support/SleeperProcess.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// A set ignores order and duplicates, so the comparison is on which ids were found.
std::set<DWORD> Ids(const TIntegerArray& list) {
  std::set<DWORD> ids;
  for (int32_t i = 0; i < list.Count(); ++i) ids.insert(static_cast<DWORD>(list.Get(i)));
  return ids;
}

// Upper-casing the path shows that the lookup ignores letter case.
std::wstring Upper(std::wstring text) {
  ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// Duplicates and INT32_MIN are kept in order, and indexes on either side of the range throw
// EInternalError.
TEST(IntegerArrayTest, KeepsOrderAndRefusesIndexesOutside) {
  TIntegerArray list;
  EXPECT_EQ(list.Count(), 0);
  for (const int32_t value : {7, -1, 7, INT32_MIN}) list.Add(value);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.Get(0), 7);
  EXPECT_EQ(list.Get(1), -1);
  EXPECT_EQ(list.Get(2), 7);
  EXPECT_EQ(list.Get(3), INT32_MIN);
  EXPECT_THROW(list.Get(4), EInternalError);
  EXPECT_THROW(list.Get(-1), EInternalError);
}

class ProcsUtilsTest : public ::testing::Test {
protected:
  // Each name is a separate copy of the same program, so processes can be told apart by path.
  std::wstring Program(const std::wstring& name) const {
    const std::wstring path = Folder.Path() + name;
    CopyTestFile(SleeperProgram(), path);
    return path;
  }

  TTempFolder Folder;
};

TEST_F(ProcsUtilsTest, FindsEveryProcessRunningFromTheFileAndNoOther) {
  const std::wstring first = Program(L"Runner.exe");
  const std::wstring second = Program(L"Other.exe");
  const std::wstring idle = Program(L"Idle.exe");
  const std::wstring library = Folder.Path() + L"Helper.dll";
  CopyTestFile(SleeperLibrary(), library);
  // The other program loads the library, which does not make it that program's file.
  const TSleeper a(first), b(first), c(second, library);

  struct TCase {
    std::wstring Path;
    std::set<DWORD> Expected;
  };
  // A path prefix, a bare file name or a path with an extra letter never matches, nor do a library
  // or a program that is not running.
  const TCase cases[] = {
      {first, {a.Id(), b.Id()}},
      {Upper(first), {a.Id(), b.Id()}},
      {second, {c.Id()}},
      {library, {}},
      {idle, {}},
      // Whole paths only.
      {first.substr(0, first.size() - 4), {}},
      {first.substr(first.find_last_of(L'\\') + 1), {}},
      {first + L"x", {}},
  };
  for (const auto& test : cases)
    EXPECT_EQ(Ids(GetProcsFromFile(test.Path)), test.Expected) << std::string(test.Path.begin(), test.Path.end());
}

TEST_F(ProcsUtilsTest, EndsEveryListedProcessWhicheverMethodThereIs) {
  struct TCase {
    const char* Name;
    TDebugFunctions Functions;
  };
  // Both cases must end both copies of the program and leave the bystander running.
  const TCase cases[] = {
      {"the system's debugger functions", NtdllDebugFunctions()},
      {"no debugger functions", TDebugFunctions{}},
  };
  for (const auto& test : cases) {
    const std::wstring program = Program(L"Twice" + UniqueTestName() + L".exe");
    const TSleeper first(program), second(program), bystander(Program(L"Bystander" + UniqueTestName() + L".exe"));
    EXPECT_TRUE(KillProcesses(GetProcsFromFile(program), test.Functions)) << test.Name;
    EXPECT_TRUE(first.Ended()) << test.Name;
    EXPECT_TRUE(second.Ended()) << test.Name;
    EXPECT_FALSE(bystander.Ended()) << test.Name;
    EXPECT_EQ(GetProcsFromFile(program).Count(), 0) << test.Name;
  }
}

TEST_F(ProcsUtilsTest, EachMethodEndsTheProcessAndSaysSo) {
  const std::wstring program = Program(L"Target.exe");
  {
    const TSleeper target(program);
    // The extended kill ends the process without any debugger functions.
    EXPECT_TRUE(KillProcessEx(target.Id()));
    EXPECT_TRUE(target.Ended());
  }
  // The debugger method is only tested where all its system functions are present.
  ASSERT_TRUE(NtdllDebugFunctions().Complete());
  const TSleeper target(program);
  EXPECT_TRUE(KillByDebugger(target.Id()));
  EXPECT_TRUE(target.Ended());
  // The thread's debug object went with it, so the method works again.
  const TSleeper next(program);
  EXPECT_TRUE(KillByDebugger(next.Id()));
  EXPECT_TRUE(next.Ended());
}

TEST_F(ProcsUtilsTest, MissingDebuggerFunctionsEndNothing) {
  const TSleeper target(Program(L"Target.exe"));
  TDebugFunctions partial = NtdllDebugFunctions();
  // Dropping one function leaves the set incomplete; an empty set and this partial one must both
  // end nothing.
  partial.GetThreadDebugObject = nullptr;
  EXPECT_FALSE(KillByDebugger(target.Id(), TDebugFunctions{}));
  EXPECT_FALSE(KillByDebugger(target.Id(), partial));
  EXPECT_FALSE(target.Ended());
}

// A thread that already debugs a process has a debug object the kill must
// not close: closing it would take that process down too.
TEST_F(ProcsUtilsTest, LeavesTheDebugObjectThisThreadAlreadyHad) {
  const TDebugFunctions functions = NtdllDebugFunctions();
  ASSERT_TRUE(functions.Complete());
  const std::wstring debugged = Program(L"Debugged.exe");
  std::wstring line = L"\"" + debugged + L"\" unused";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  // DEBUG_ONLY_THIS_PROCESS makes this thread the debugger, which gives it a debug object, as the
  // next assert checks.
  ASSERT_TRUE(::CreateProcessW(debugged.c_str(), line.data(), nullptr, nullptr, FALSE,
                               DEBUG_ONLY_THIS_PROCESS | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started));
  const TKernelHandle debuggee(started.hProcess);
  ::CloseHandle(started.hThread);
  ASSERT_NE(functions.GetThreadDebugObject(), nullptr);

  const TSleeper target(Program(L"Target.exe"));
  // The debugger method refuses because the thread already has a debug object; the plain kill
  // still ends the target.
  EXPECT_FALSE(KillByDebugger(target.Id()));
  EXPECT_TRUE(KillProcess(target.Id()));
  EXPECT_TRUE(target.Ended());
  // A zero wait that does not signal shows the debuggee outlived the failed attempt.
  EXPECT_NE(::WaitForSingleObject(debuggee.Get(), 0), WAIT_OBJECT_0);

  // Closing this thread's own object ends its debuggee.
  ::CloseHandle(functions.GetThreadDebugObject());
  // The thread's slot is cleared after the close, so no later call sees the closed handle.
  functions.SetThreadDebugObject(nullptr);
  EXPECT_EQ(::WaitForSingleObject(debuggee.Get(), INFINITE), WAIT_OBJECT_0);
}

TEST_F(ProcsUtilsTest, AProcessThatIsGoneCountsAsEnded) {
  DWORD id = 0;
  {
    const TSleeper target(Program(L"Target.exe"));
    id = target.Id();
  }
  // The id belongs to a sleeper that has already ended when its scope closed.
  TIntegerArray list;
  list.Add(static_cast<int32_t>(id));
  EXPECT_TRUE(KillProcesses(list, TDebugFunctions{}));
}

}  // namespace

/*
 * Checks the process list and the program-file lookup against this test process itself, and that a
 * lookup that fails reports its reason through the failure callback.
 */
#include "common/Processes.h"

#include "common/Names.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ProcessesTest, ThisProcessIsListedWithItsOwnProgramFile) {
  std::vector<std::wstring> failures;
  const auto ids = ProcessIds([&](const std::wstring& failure) { failures.push_back(failure); });
  ASSERT_TRUE(ids.has_value());
  EXPECT_TRUE(failures.empty());
  EXPECT_NE(std::find(ids->begin(), ids->end(), ::GetCurrentProcessId()), ids->end());
  wchar_t own[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  EXPECT_TRUE(SameName(ProcessProgramFile(::GetCurrentProcessId()), own)) << Shown(own);
}

TEST(ProcessesTest, AProcessThatIsNotThereHasNoFileAndSaysWhy) {
  // Far above any identifier a system gives out.
  std::vector<std::wstring> failures;
  // An empty path is the answer for a missing process; the collected failure is what tells it
  // apart from a process with no file.
  EXPECT_EQ(ProcessProgramFile(0x7FFFFFFC, [&](const std::wstring& failure) { failures.push_back(failure); }), L"");
  EXPECT_FALSE(failures.empty());
}

}  // namespace

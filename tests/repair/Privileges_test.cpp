/*
 * A TPrivilegeBracket turns a privilege on while it lives, then leaves it as it was: on if it was
 * on, off if it was off.
 */
#include "repair/Privileges.h"

#include <gtest/gtest.h>

namespace {

TEST(PrivilegesTest, ABracketLeavesAPrivilegeThatWasOnSwitchedOn) {
  bool was = false;
  ASSERT_EQ(SetPrivilege(L"SeBackupPrivilege", true, was), 0u);
  {
    const TPrivilegeBracket bracket(L"SeBackupPrivilege");
    EXPECT_TRUE(bracket.Active());
  }
  bool stillOn = false;
  ASSERT_EQ(SetPrivilege(L"SeBackupPrivilege", true, stillOn), 0u);
  EXPECT_TRUE(stillOn);
  // Off before: off again after.
  SetPrivilege(L"SeBackupPrivilege", false, was);
  { const TPrivilegeBracket bracket(L"SeBackupPrivilege"); }
  bool on = true;
  // The last argument reports the state before the call, so false shows the bracket switched the
  // privilege back off.
  SetPrivilege(L"SeBackupPrivilege", true, on);
  EXPECT_FALSE(on);
  SetPrivilege(L"SeBackupPrivilege", false, was);
}

}  // namespace

#include "common/Win32Error.h"

#include "common/Expected.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SystemErrorTextTest, CodeTwoHasTheSystemMessageWithoutTrailingStopOrBreak) {
  const std::wstring text = SystemErrorText(2);
  ASSERT_EQ(text.rfind(L"Error #2 ", 0), 0u) << Shown(text);
  ASSERT_GT(text.size(), 9u) << "the system's message is missing";
  EXPECT_NE(text.back(), L'.');
  EXPECT_NE(text.back(), L'\n');
  EXPECT_NE(text.back(), L'\r');
  EXPECT_NE(text.back(), L' ');
}

TEST(SystemErrorTextTest, UnknownCodeEndsWithTheBlank) { EXPECT_EQ(SystemErrorText(0x2FFFFFFF), L"Error #805306367 "); }

// Every failure of ours is worded by one catch; a result that failed raises
// the very error it keeps.
TEST(ErrorTextTest, OurFailuresAreWordedAndKeptResultsRaiseThemUnchanged) {
  const EWin32Error win32(5, L"RegOpenKeyExW", L"HKEY_CURRENT_USER\\X");
  EXPECT_EQ(ErrorText(std::make_exception_ptr(win32)),
            L"RegOpenKeyExW failed on HKEY_CURRENT_USER\\X: " + SystemErrorText(5));
  EXPECT_EQ(ErrorText(std::make_exception_ptr(EComError(E_FAIL, L"IPersistFile::Load", L"C:\\a.lnk"))),
            L"IPersistFile::Load failed on C:\\a.lnk: " + ResultText(E_FAIL));
  EXPECT_EQ(ResultText(E_FAIL).rfind(L"0x80004005 ", 0), 0u) << Shown(ResultText(E_FAIL));
  EXPECT_NO_THROW(CheckResult(S_FALSE, L"IShellLinkW::GetPath", L"x"));
  EXPECT_THROW(CheckResult(E_FAIL, L"IShellLinkW::GetPath", L"x"), EComError);
  EXPECT_EQ(ErrorText(std::make_exception_ptr(EUserError(L"in words"))), L"in words");
  EXPECT_EQ(ErrorText(std::make_exception_ptr(std::runtime_error("standard"))), L"standard");
  EXPECT_EQ(ErrorText(std::make_exception_ptr(42)), L"An unexpected error occurred.");

  const TExpected<int> failed(win32);
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Why(), win32.Message());
  try {
    failed.Value();
    ADD_FAILURE() << "no error";
  } catch (const EWin32Error& error) {
    EXPECT_EQ(error.Code(), 5u);
  }
  EXPECT_TRUE(failed.FailedWith<EPathmenderError>());
  EXPECT_FALSE(failed.FailedWith<EUserError>());
  const TExpected<int> held(7);
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, 7);
  EXPECT_EQ(held.Why(), L"");
  EXPECT_FALSE(held.FailedWith<EWin32Error>());
  EXPECT_TRUE(TExpected<void>());
  EXPECT_FALSE(TExpected<void>().FailedWith<std::exception>());
  EXPECT_THROW(TExpected<void>(EUserError(L"no")).Value(), EUserError);
  EXPECT_TRUE(TExpected<void>(EUserError(L"no")).FailedWith<EUserError>());
}

}  // namespace

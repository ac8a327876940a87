/*
 * Tests how failures become text and are kept. SystemErrorText puts the code before the system's
 * message; EWin32Error and EComError word a failed call as operation, object and reason; ErrorText
 * words any caught exception. TExpected holds a value or an error and rethrows that error from
 * Value. A native status is mapped to a Win32 code while the status itself is kept and shown.
 */
#include "common/Win32Error.h"

#include "common/Expected.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

TEST(SystemErrorTextTest, CodeTwoHasTheSystemMessageWithoutTrailingStopOrBreak) {
  const std::wstring text = SystemErrorText(2);
  // The text starts with "Error #2 " and the system's message follows, with its trailing full
  // stop, line breaks and blanks removed.
  ASSERT_EQ(text.rfind(L"Error #2 ", 0), 0u) << Shown(text);
  ASSERT_GT(text.size(), 9u) << "the system's message is missing";
  EXPECT_NE(text.back(), L'.');
  EXPECT_NE(text.back(), L'\n');
  EXPECT_NE(text.back(), L'\r');
  EXPECT_NE(text.back(), L' ');
}

// 0x2FFFFFFF is 805306367 in decimal; with no system message the text stops right after the blank
// that would come before one.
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
  // S_FALSE is a success code, so only a failing result such as E_FAIL raises EComError.
  EXPECT_NO_THROW(CheckResult(S_FALSE, L"IShellLinkW::GetPath", L"x"));
  EXPECT_THROW(CheckResult(E_FAIL, L"IShellLinkW::GetPath", L"x"), EComError);
  EXPECT_EQ(ErrorText(std::make_exception_ptr(EUserError(L"in words"))), L"in words");
  EXPECT_EQ(ErrorText(std::make_exception_ptr(std::runtime_error("standard"))), L"standard");
  // An exception of no known type, here an int, gets a fixed generic text.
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
  // FailedWith matches by base class too: the kept EWin32Error counts as an EPathmenderError.
  EXPECT_TRUE(failed.FailedWith<EPathmenderError>());
  EXPECT_FALSE(failed.FailedWith<EUserError>());
  const TExpected<int> held(7);
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, 7);
  EXPECT_EQ(held.Why(), L"");
  EXPECT_FALSE(held.FailedWith<EWin32Error>());
  // A default TExpected<void> is a success and has no error to match, not even std::exception.
  EXPECT_TRUE(TExpected<void>());
  EXPECT_FALSE(TExpected<void>().FailedWith<std::exception>());
  EXPECT_THROW(TExpected<void>(EUserError(L"no")).Value(), EUserError);
  EXPECT_TRUE(TExpected<void>(EUserError(L"no")).FailedWith<EUserError>());
}

// A native call's failure is told by the code the system maps its status
// to, and keeps that status; the throw helpers raise only on failure.
TEST(ErrorTextTest, FailedCallsKeepTheSystemsCodeAndTheCallsName) {
  constexpr LONG AccessDenied = static_cast<LONG>(0xC0000022), NameNotFound = static_cast<LONG>(0xC0000034);
  struct TCase {
    LONG Status;
    DWORD Code;
  };
  // Each row pairs an NTSTATUS with the Win32 code the system maps it to, e.g. 0xC0000034 to
  // ERROR_FILE_NOT_FOUND.
  for (const TCase& row : {TCase{AccessDenied, ERROR_ACCESS_DENIED}, TCase{NameNotFound, ERROR_FILE_NOT_FOUND}}) {
    const EWin32Error native(TNtStatus{row.Status}, L"NtSetValueKey", L"HKEY_CURRENT_USER\\X");
    EXPECT_EQ(native.Code(), row.Code);
    ASSERT_TRUE(native.NtStatus().has_value());
    EXPECT_EQ(*native.NtStatus(), row.Status);
    wchar_t status[16];
    // The status is shown as eight upper-case hex digits with leading zeros, after the system's
    // message.
    std::swprintf(status, 16, L"0x%08lX", static_cast<unsigned long>(row.Status));
    EXPECT_EQ(native.Message(), L"NtSetValueKey failed on HKEY_CURRENT_USER\\X: " + SystemErrorText(row.Code) +
                                    L" (NTSTATUS " + status + L")");
    EXPECT_EQ(Win32CodeOf(TNtStatus{row.Status}), row.Code);
    try {
      ThrowIfFailed(TNtStatus{row.Status}, L"NtDeleteKey", L"k");
      ADD_FAILURE() << "no error";
    } catch (const EWin32Error& error) {
      EXPECT_EQ(error.Operation(), L"NtDeleteKey");
      EXPECT_EQ(error.Object(), L"k");
      EXPECT_EQ(error.NtStatus(), row.Status);
    }
  }
  EXPECT_FALSE(EWin32Error(5, L"RegOpenKeyExW", L"k").NtStatus().has_value());
  // A zero status and ERROR_SUCCESS are successes, so nothing is thrown.
  EXPECT_NO_THROW(ThrowIfFailed(TNtStatus{0}, L"NtDeleteKey", L"k"));
  EXPECT_NO_THROW(ThrowIfFailed(ERROR_SUCCESS, L"RegOpenKeyExW", L"k"));
  try {
    ThrowIfFailed(ERROR_FILE_NOT_FOUND, L"RegOpenKeyExW", L"k");
    ADD_FAILURE() << "no error";
  } catch (const EWin32Error& error) {
    EXPECT_EQ(error.Code(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(error.Message(), L"RegOpenKeyExW failed on k: " + SystemErrorText(ERROR_FILE_NOT_FOUND));
  }
  ::SetLastError(ERROR_SHARING_VIOLATION);
  try {
    // ThrowLastError reads the thread's last error set just above, so no other call may come
    // between them.
    ThrowLastError(L"CreateFileW", L"f");
  } catch (const EWin32Error& error) {
    EXPECT_EQ(error.Code(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
}

// Words that tell a system failure keep its code; a refusal of our own has none.
TEST(ErrorTextTest, UserErrorsKeepTheSystemCodeBehindTheirWords) {
  const EUserError told(L"it cannot be read: " + SystemErrorText(5), 5);
  EXPECT_EQ(told.Message(), L"it cannot be read: " + SystemErrorText(5));
  // The optional code lets a caller tell a system failure from a refusal of the program's own.
  EXPECT_EQ(told.SystemCode(), std::optional<DWORD>(5));
  EXPECT_FALSE(EUserError(L"it changed since its backup").SystemCode().has_value());
}

}  // namespace

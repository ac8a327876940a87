/*
 * Checks that escaping turns spaces, percent signs, control characters and non-ASCII units into
 * four uppercase hex digits, and that unescaping round-trips any units but rejects damaged text.
 */
#include "repair/ExactText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

TEST(ExactTextTest, EveryUnitComesBackAndOnlyTheEncodingIsRead) {
  EXPECT_EQ(EscapeExact(L"a b%\r\n=[\u00e9"), L"a%0020b%0025%000D%000A=[%00E9");
  // The explicit length of 9 keeps the leading NUL, which would otherwise end the string.
  const std::wstring anyUnits(L"\0\x01 %~\x7F\u00e9\xD800\xFFFF", 9);
  EXPECT_EQ(UnescapeExact(EscapeExact(anyUnits)), anyUnits);
  // Rejected: truncated escapes, lowercase or non-hex digits, and raw spaces, tabs or non-ASCII
  // units.
  for (const std::wstring damaged : {L"%", L"%00", L"%004", L"%00e9", L"%00G9", L"a b", L"\u00e9", L"tab\there"})
    EXPECT_EQ(UnescapeExact(damaged), std::nullopt) << damaged;
}

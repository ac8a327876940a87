/*
 * Checks that TrimBlanks strips spaces and control characters, NUL and 0x01 included, from both
 * ends only, and that TrimCharacters strips just the listed characters and leaves 0x01.
 */
#include "common/Trim.h"

#include <gtest/gtest.h>

#include <string>

TEST(TrimTest, OnlyWhatSurroundsTheTextGoes) {
  EXPECT_EQ(TrimBlanks(L" \t\r\n a b\x01 "), L"a b");
  EXPECT_EQ(TrimBlanks(std::wstring(L"\0x\0", 3)), L"x");
  EXPECT_EQ(TrimBlanks(L" \t "), L"");
  EXPECT_EQ(TrimCharacters(L" \ta\x01"
                           L"z\x01\t ",
                           L" \t"),
            L"a\x01"
            L"z\x01");
  EXPECT_EQ(TrimCharacters(L"\t\t", L" \t"), L"");
  EXPECT_EQ(TrimCharacters(L"", L" \t"), L"");
}

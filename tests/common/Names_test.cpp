#include "common/Names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// As the file system and the registry compare: letter case aside, one
// character for one, no folding of "ss" into "ß" and no stop at a NUL.
TEST(NamesTest, ComparedOrdinallyWithoutLetterCase) {
  const struct {
    std::wstring A, B;
    bool Same;
  } cases[] = {
      {L"Software\\Run", L"SOFTWARE\\run", true},
      {L"\u00e9t\u00e9", L"\u00c9T\u00c9", true},
      {L"stra\u00dfe", L"STRASSE", false},
      {L"a", L"ab", false},
      {L"a\0b"s, L"A\0B"s, true},
      {L"a\0b"s, L"a\0c"s, false},
      {L"", L"", true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameName(c.A, c.B), c.Same) << testing::PrintToString(c.A);
  EXPECT_TRUE(StartsWithName(L"\\REGISTRY\\Machine\\Software", L"\\registry\\MACHINE\\"));
  EXPECT_FALSE(StartsWithName(L"\\REG", L"\\REGISTRY\\"));
  EXPECT_EQ(UpperCaseName(L"Run\u00e9"), UpperCaseName(L"rUN\u00c9"));
}

// What a user's --match finds in a finding's description: the same part in
// any letter case, anywhere, and nothing that only folds to it.
TEST(NamesTest, APartIsFoundWithoutLetterCase) {
  const struct {
    std::wstring Text, Part;
    bool Holds;
  } cases[] = {
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Uninstall\\OldTool", L"oldtool", true},
      {L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Uninstall\\OldTool", L"OLDTOOL", true},
      {L"C:\\Gone\\oldtool.exe", L"OldTool", true},
      {L"Value\"\u00e9t\u00e9\"", L"\u00c9T\u00c9", true},
      {L"Stra\u00dfe", L"STRASSE", false},
      {L"OldTool", L"OldTools", false},
      {L"Old Tool", L"oldtool", false},
      {L"a\0b"s, L"\0B"s, true},
      {L"a\0b"s, L"b\0"s, false},
      {L"anything", L"", true},
      {L"", L"", true},
      {L"", L"a", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HoldsName(c.Text, c.Part), c.Holds) << testing::PrintToString(c.Text) << " "
                                                  << testing::PrintToString(c.Part);
}

}  // namespace

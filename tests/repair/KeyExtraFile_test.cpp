#include "repair/KeyExtraFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TKeyTree SampleTree() {
  TTreeKey top;
  top.AccessList = {1, 0, 4, 0x80};
  TTreeKey fleeting;
  fleeting.Path = std::wstring(L"Run\0\u00e9\\Now", 9);
  fleeting.Volatile = true;
  fleeting.AccessList = {7};
  fleeting.Class = std::wstring(L"Session\0class", 13);
  fleeting.Values = {{L"", {REG_SZ, {'a', 0, 0, 0}}}, {std::wstring(L"n\0ul", 4), {REG_BINARY, {}}}};
  return {top, fleeting};
}

bool SameTrees(const TKeyTree& a, const TKeyTree& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Path != b[i].Path || a[i].Volatile != b[i].Volatile || a[i].AccessList != b[i].AccessList ||
        a[i].Values != b[i].Values || a[i].Class != b[i].Class)
      return false;
  return true;
}

TEST(KeyExtraFileTest, WhatIsWrittenIsReadBackAndAnythingElseIsRefused) {
  const std::string bytes = EncodeKeyExtra(SampleTree());
  EXPECT_EQ(bytes.substr(0, 4), "PMKX");
  EXPECT_TRUE(SameTrees(DecodeKeyExtra(bytes), SampleTree()));
  // Every cut is refused, and so is anything after the end.
  for (size_t size = 0; size < bytes.size(); ++size)
    EXPECT_THROW(DecodeKeyExtra(bytes.substr(0, size)), EUserError) << size;
  EXPECT_THROW(DecodeKeyExtra(bytes + "x"), EUserError);
  // A path that claims 2^31 units: refused, not read past the end.
  EXPECT_THROW(DecodeKeyExtra(bytes.substr(0, 12) + std::string("\0\0\0\x80", 4) + "ab"), EUserError);
  std::string otherFormat = bytes;
  otherFormat[4] = 3;
  EXPECT_THROW(DecodeKeyExtra(otherFormat), EUserError);
}

// Records made before volatile keys kept their class names still restore.
TEST(KeyExtraFileTest, TheFormatWithoutClassNamesIsReadWithEmptyOnes) {
  const std::string bytes = EncodeKeyExtra(SampleTree());
  // The volatile key is the last one, and its class name the last text.
  std::string older = bytes.substr(0, bytes.size() - 4 - 2 * SampleTree().back().Class.size());
  older[4] = 1;
  TKeyTree expected = SampleTree();
  expected.back().Class.clear();
  EXPECT_TRUE(SameTrees(DecodeKeyExtra(older), expected));
}

}  // namespace

/*
 * Tests the text helpers: escaping control characters for one-line display, decoding bytes as
 * their byte order mark says, and writing bytes as hex and parsing that back.
 */
#include "common/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(TextCodecTest, ControlCharactersAreEscapedOnOneLine) {
  // Tabs, line breaks, NUL and 0x01 to 0x1F and 0x7F become escapes with upper-case hex; é and a
  // lone surrogate 0xD800 pass through unchanged.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Tools\\app.exe", L"C:\\Tools\\app.exe"}, {L"a\tb\r\nc", L"a\\tb\\r\\nc"},
      {L"Run\0hidden"s, L"Run\\x00hidden"},           {L"\x01\x1f\x7f", L"\\x01\\x1F\\x7F"},
      {L"\u00e9 \xD800", L"\u00e9 \xD800"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown);
}

// The mark decides; without one the text is the ANSI code page's.
TEST(TextCodecTest, TextIsDecodedAsItsByteOrderMarkSays) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"\xEF\xBB\xBF"
       "a\xC3\xA9",
       L"a\u00e9"},
      {"\xFF\xFE"
       "a\0\x0D\x20"s,
       L"a\u200D"},
      {"\xFE\xFF"
       "\0a\0"s,
       L"a"},  // a last odd byte is no character
      {"plain text", L"plain text"},
      {"", L""},
  };
  for (const auto& [bytes, text] : cases) {
    const TByteOrderMark mark = ReadByteOrderMark(bytes);
    // The mark's Size bytes are cut off first so that the decoder sees only the text; for unmarked
    // and empty input that Size must be zero.
    EXPECT_EQ(DecodeText(std::string_view(bytes).substr(mark.Size), mark.Encoding), text) << bytes;
  }
}

TEST(TextCodecTest, HexTextReadsBack) {
  const std::vector<uint8_t> bytes = {0x00, 0x7F, 0xA5, 0xFF};
  EXPECT_EQ(HexText(bytes), L"007FA5FF");
  EXPECT_EQ(ParseHex(L"007fa5FF"), bytes);
  // An odd digit count, a non-hex digit or a leading blank each give no value at all rather than a
  // partial result.
  for (const wchar_t* damaged : {L"0", L"0G", L" 00"}) EXPECT_FALSE(ParseHex(damaged).has_value()) << damaged;
}

}  // namespace

#pragma once
// Conversions at the edges where text leaves or enters as bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// To the system's ANSI code page; characters it cannot hold become '?'.
std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// What a byte-order mark at the front of a text file says, and its size;
// no mark: the ANSI code page (Ansi, 0).
enum class TTextEncoding { Ansi, Utf8, Utf16Le, Utf16Be };
struct TByteOrderMark {
  TTextEncoding Encoding = TTextEncoding::Ansi;
  size_t Size = 0;
};
TByteOrderMark ReadByteOrderMark(std::string_view bytes);
// Bytes without their mark as text in the encoding; a last odd byte of
// UTF-16 is left out.
std::wstring DecodeText(std::string_view bytes, TTextEncoding encoding);
// The text as UTF-16LE behind its byte-order mark, as Windows' own tools
// write and read a Unicode text file.
std::string EncodeUtf16WithMark(std::wstring_view text);

// Bytes as text: two upper-case hexadecimal digits a byte.
std::wstring HexText(const uint8_t* bytes, size_t size);
inline std::wstring HexText(const std::vector<uint8_t>& bytes) { return HexText(bytes.data(), bytes.size()); }
// The reverse, either case; empty when the text is not such digits.
std::optional<std::vector<uint8_t>> ParseHex(std::wstring_view text);

// A text from outside on one line of ours: tab, CR and LF as \t, \r, \n,
// every other control character (NUL included) as \x and two hexadecimal
// digits, so that no name can end a line, make up a field or cut the text.
std::wstring EscapeControls(std::wstring_view text);

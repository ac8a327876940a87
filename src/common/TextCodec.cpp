/*
 * Converts between UTF-16 and byte texts. The code-page pairs go through FromWide and ToWide,
 * which measure with a first system call and fill with a second, while hex digits, byte-order
 * marks, raw UTF-16 decoding and control escaping are done by hand. DecodeText expects the bytes
 * after the mark, whose size ReadByteOrderMark reports.
 */
#include "TextCodec.h"

#include "Win32Error.h"
#include "WinApi.h"

#include <limits>

namespace {

std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  // The system calls take an int length, so a longer text is refused rather than cut short.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw EInternalError(L"A text of " + std::to_wstring(text.size()) + L" characters is too long to convert.");
  const int length = static_cast<int>(text.size());
  // A look-alike ("O" for U+03A9) would name another key or file than the
  // original; '?' cannot. UTF-8, also as the ANSI code page, refuses the flag.
  const UINT effective = codePage == CP_ACP ? ::GetACP() : codePage;
  const DWORD flags = effective == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // The first call, with no buffer, gives the size in bytes; when it fails it gives 0 and the
  // result is simply empty.
  const int size = ::WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(codePage, flags, text.data(), length, result.data(), size, nullptr, nullptr);
  return result;
}

std::wstring ToWide(UINT codePage, std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
    throw EInternalError(L"A text of " + std::to_wstring(text.size()) + L" characters is too long to convert.");
  const int length = static_cast<int>(text.size());
  // The same measure-then-fill; with no flags, invalid input is replaced rather than failing the
  // call.
  const int size = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  ::MultiByteToWideChar(codePage, 0, text.data(), length, result.data(), size);
  return result;
}

}  // namespace

std::string WideToAnsi(std::wstring_view text) { return FromWide(CP_ACP, text); }
std::wstring AnsiToWide(std::string_view text) { return ToWide(CP_ACP, text); }
std::string WideToUtf8(std::wstring_view text) { return FromWide(CP_UTF8, text); }
std::wstring Utf8ToWide(std::string_view text) { return ToWide(CP_UTF8, text); }

std::wstring HexText(const uint8_t* bytes, size_t size) {
  static constexpr wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // The high nibble picks the first digit: byte 0x3C gives digits[3] then digits[12], that is
    // "3C".
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

std::optional<std::vector<uint8_t>> ParseHex(std::wstring_view text) {
  const auto digit = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    return -1;
  };
  // An odd length cannot be whole bytes, so "ABC" is refused before any digit is read; an empty
  // text gives an empty vector.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Example: "7f" gives 7 << 4 | 15 = 127.
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

TByteOrderMark ReadByteOrderMark(std::string_view bytes) {
  // The UTF-8 mark is tested first; the two UTF-16 marks differ only in byte order, FF FE being
  // little-endian.
  if (bytes.starts_with("\xEF\xBB\xBF")) return {TTextEncoding::Utf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return {TTextEncoding::Utf16Le, 2};
  if (bytes.starts_with("\xFE\xFF")) return {TTextEncoding::Utf16Be, 2};
  return {};
}

std::wstring DecodeText(std::string_view bytes, TTextEncoding encoding) {
  switch (encoding) {
    case TTextEncoding::Ansi: return AnsiToWide(bytes);
    case TTextEncoding::Utf8: return Utf8ToWide(bytes);
    default: break;
  }
  const bool bigEndian = encoding == TTextEncoding::Utf16Be;
  // Half the byte count, rounded down, drops a last odd byte; each pair is joined in the chosen
  // order, so bytes 41 00 give L'A' in little-endian.
  std::wstring text(bytes.size() / 2, L'\0');
  for (size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]), second = static_cast<unsigned char>(bytes[2 * i + 1]);
    text[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return text;
}

std::wstring EscapeControls(std::wstring_view text) {
  std::wstring line;
  line.reserve(text.size());
  for (const wchar_t c : text) {
    switch (c) {
      case L'\t': line += L"\\t"; break;
      case L'\r': line += L"\\r"; break;
      case L'\n': line += L"\\n"; break;
      default:
        // Controls below the space and DEL become \x with their low byte in hex, so U+001B is
        // written \x1B.
        if (c < L' ' || c == 0x7F) {
          const uint8_t byte = static_cast<uint8_t>(c);
          line += L"\\x" + HexText(&byte, 1);
        } else {
          line += c;
        }
    }
  }
  return line;
}

std::string EncodeUtf16WithMark(std::wstring_view text) {
  std::string bytes("\xFF\xFE", 2);
  // wchar_t is UTF-16LE on Windows.
  bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  return bytes;
}

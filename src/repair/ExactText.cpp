/*
 * Converts text to and from a form of printable ASCII only, so any UTF-16 round-trips through
 * line-based files.
 */
#include "ExactText.h"

namespace {

constexpr std::wstring_view HexDigits = L"0123456789ABCDEF";

}  // namespace

std::wstring EscapeExact(std::wstring_view text) {
  std::wstring escaped;
  escaped.reserve(text.size());
  for (const wchar_t c : text) {
    if (c > L' ' && c < 0x7F && c != L'%') {
      escaped += c;
    } else {
      escaped += L'%';
      // Digits go from the high nibble down; a space, 0x20, becomes %0020.
      for (int shift = 12; shift >= 0; shift -= 4) escaped += HexDigits[(c >> shift) & 0xF];
    }
  }
  return escaped;
}

std::optional<std::wstring> UnescapeExact(std::wstring_view text) {
  std::wstring plain;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c != L'%') {
      if (c <= L' ' || c >= 0x7F) return std::nullopt;
      plain += c;
      continue;
    }
    // Fewer than five characters left means a '%' without four digits. Lower-case digits also
    // fail, since HexDigits holds only upper case.
    if (text.size() - i < 5) return std::nullopt;
    size_t value = 0;
    for (const wchar_t digit : text.substr(i + 1, 4)) {
      const size_t digitValue = HexDigits.find(digit);
      if (digitValue == std::wstring_view::npos) return std::nullopt;
      value = value << 4 | digitValue;
    }
    plain += static_cast<wchar_t>(value);
    i += 4;
  }
  return plain;
}

#include "ConsoleOutput.h"

#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "common/WinApi.h"

namespace {

void WriteTo(DWORD which, std::wstring_view text) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, written = 0;
  if (::GetConsoleMode(handle, &mode)) {
    ::WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const std::string bytes = WideToUtf8(text);
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// A lone surrogate travels through nlohmann as two characters: U+FDD0, a
// noncharacter (set aside for a program's internal use), then the surrogate
// moved up into the private use area (U+D800-DFFF to U+E000-E7FF). U+FDD0 of
// the text itself is doubled. Nothing else changes, so every UTF-16 text has
// exactly one carried form, and every carried form one text.
constexpr wchar_t Carrier = 0xFDD0;
constexpr wchar_t MovedSurrogates = 0xE000;

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Undoes the carrying in text; each lone surrogate is handed to `lone`.
template <typename TLone>
std::wstring Uncarry(std::wstring_view text, TLone lone) {
  std::wstring result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != Carrier) {
      result += text[i];
      continue;
    }
    const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
    if (next == Carrier) {
      result += Carrier;
    } else if (next >= MovedSurrogates && next < MovedSurrogates + 0x800) {
      lone(result, static_cast<wchar_t>(next - MovedSurrogates + 0xD800));
    } else {
      throw EInternalError(L"a JSON string that was not made by ToJsonString");
    }
    ++i;
  }
  return result;
}

}  // namespace

void WriteOutput(std::wstring_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void WriteError(std::wstring_view text) { WriteTo(STD_ERROR_HANDLE, text); }

std::string ToJsonString(std::wstring_view text) {
  std::wstring carried;
  carried.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      carried += text.substr(i, 2);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      carried += Carrier;
      carried += static_cast<wchar_t>(c - 0xD800 + MovedSurrogates);
    } else {
      if (c == Carrier) carried += Carrier;
      carried += c;
    }
  }
  return WideToUtf8(carried);
}

std::wstring FromJsonString(std::string_view carried) {
  return Uncarry(Utf8ToWide(carried), [](std::wstring& text, wchar_t surrogate) { text += surrogate; });
}

// nlohmann writes every character from U+0080 up as it is, so a carried pair
// is still side by side in its output, and U+FDD0 nowhere else.
std::wstring DumpJson(const nlohmann::ordered_json& value) {
  return Uncarry(Utf8ToWide(value.dump()), [](std::wstring& text, wchar_t surrogate) {
    static constexpr wchar_t Hex[] = L"0123456789abcdef";
    text += L"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) text += Hex[(surrogate >> shift) & 0xF];
  });
}

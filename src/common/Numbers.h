#pragma once
// Numbers read from text that is not trusted (a store file, the registry, a
// language file, a server's reply): the whole text or nothing.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The whole text as a number of type T in the base: digits of the base only,
// with a leading '-' for a signed T; empty when it holds anything else, is
// empty or does not fit.
template <typename T>
std::optional<T> ParseNumber(std::string_view text, int base = 10) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The same for UTF-16 text: only ASCII digits count.
template <typename T>
std::optional<T> ParseNumber(std::wstring_view text, int base = 10) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const wchar_t c : text) {
    if (c > 0x7F) return std::nullopt;
    narrow += static_cast<char>(c);
  }
  return ParseNumber<T>(std::string_view(narrow), base);
}

/*
 * Both trims return views into the caller's text, valid only while that text lives.
 */
#include "Trim.h"

std::wstring_view TrimCharacters(std::wstring_view text, std::wstring_view characters) {
  const size_t first = text.find_first_not_of(characters);
  // Only set characters, or none at all: nothing remains.
  if (first == std::wstring_view::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::wstring_view TrimBlanks(std::wstring_view text) {
  while (!text.empty() && text.front() <= L' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= L' ') text.remove_suffix(1);
  return text;
}

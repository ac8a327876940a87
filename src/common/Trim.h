#pragma once
// Texts without what surrounds them.
#include <string_view>

// Without the leading and trailing characters of the set.
std::wstring_view TrimCharacters(std::wstring_view text, std::wstring_view characters);
// Without the leading and trailing characters up to and including the blank
// (blanks and control characters).
std::wstring_view TrimBlanks(std::wstring_view text);

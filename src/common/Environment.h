#pragma once
// Texts as the system's environment makes them.
#include <string>
#include <string_view>

// Without the leading and trailing characters up to and including the blank.
std::wstring_view TrimBlanks(std::wstring_view text);
// %NAME% references expanded, leading and trailing blanks and control
// characters removed; empty when the system cannot expand the text, or not
// whole (32766 characters or more, before or after).
std::wstring ExpandEnvironment(std::wstring_view text);

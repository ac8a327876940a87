#pragma once
// Texts as the system's environment makes them.
#include <string>
#include <string_view>

// %NAME% references expanded, leading and trailing blanks and control
// characters removed; empty when the system cannot expand the text, or not
// whole (32766 characters or more, before or after).
std::wstring ExpandEnvironment(std::wstring_view text);

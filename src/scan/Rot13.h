#pragma once
// ROT13 over the Latin letters A-Z and a-z; every other character stays.
// The shell stores its usage history under names encoded this way.
#include <string>
#include <string_view>

std::wstring Rot13(std::wstring_view text);

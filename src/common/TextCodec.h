#pragma once
// Conversions at the edges where text leaves or enters as bytes.
#include <string>
#include <string_view>

// To the system's ANSI code page; characters it cannot hold become '?'.
std::string WideToAnsi(std::wstring_view text);
std::wstring AnsiToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

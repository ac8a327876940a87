#pragma once
// Text to the console program's standard output and error: UTF-16 to a
// console window, UTF-8 bytes to a pipe or file.
#include <string_view>

void WriteOutput(std::wstring_view text);
void WriteError(std::wstring_view text);

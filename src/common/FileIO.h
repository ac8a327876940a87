#pragma once
// Whole-file reads and writes for the small files the program keeps.
#include <string>
#include <string_view>

// Creates or replaces the file with the bytes and flushes it to the disk;
// raises EWin32Error on any failure.
void WriteFileFlushed(const std::wstring& path, std::string_view bytes);

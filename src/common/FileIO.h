#pragma once
// Whole-file reads and writes for the small files the program keeps.
#include <optional>
#include <string>
#include <string_view>

// Whether the path names a file (not a folder) whose attributes can be read.
bool IsFile(const std::wstring& path);
// The last part of a path: what follows its last backslash or slash.
std::wstring FileNameOf(const std::wstring& path);

// The file's bytes; empty when there is no such file; raises EWin32Error
// when it exists but cannot be read.
std::optional<std::string> ReadFileIfExists(const std::wstring& path);

// Creates or replaces the file with the bytes and flushes it to the disk;
// raises EWin32Error on any failure.
void WriteFileFlushed(const std::wstring& path, std::string_view bytes);

// Deletes a folder with everything in it; what cannot be deleted stays, and a
// missing folder is no error. Links are never followed: a junction or other
// reparse point inside is removed as a link, and when the folder itself is
// one, only that link goes; what they point to stays untouched.
void DeleteFolderTree(const std::wstring& folder);

#pragma once
// Paths as this program builds and tests them, each by one rule: a folder
// and a name are joined by one backslash, and a drive's root keeps its
// backslash because without it "C:" names the drive's current folder.
#include <string>
#include <string_view>

// Without trailing backslashes, except the one of a drive's root ("C:\").
std::wstring WithoutTrailingBackslash(std::wstring path);
// With one trailing backslash; an empty path stays empty.
std::wstring WithTrailingBackslash(std::wstring path);
// The name inside the folder, with one backslash between them; the name
// alone when there is no folder.
std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);
// Whether a file, not a folder, is at the path.
bool IsFile(const std::wstring& path);
// Whether a folder (or a link to one) is at the path.
bool IsFolder(const std::wstring& path);

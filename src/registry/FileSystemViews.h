#pragma once
// The file system as programs of either bitness see it on 64-bit Windows: a
// 32-bit program finds SysWOW64 where System32 is named and reaches the real
// one only through Sysnative, and expands %ProgramFiles% to the x86 folder.
#include <string>
#include <string_view>
#include <vector>

// The text expanded as this program and, on 64-bit Windows, as a program of
// the other bitness would expand it (%ProgramFiles% and %CommonProgramFiles%
// differ); one text where there is no other view or no such reference.
std::vector<std::wstring> ExpandEnvironmentInBothViews(std::wstring_view text);
// The file or folder at the path as this program sees it and, on 64-bit
// Windows, as a program of the other bitness would (System32 is redirected
// to SysWOW64 for 32-bit programs, which name the real one Sysnative).
std::vector<std::wstring> FileSystemViewsOf(const std::wstring& path);
// The path as a 64-bit program names it: below the Windows folder,
// Sysnative becomes System32. Any other path is returned as given.
std::wstring NativeSystemPath(const std::wstring& path);
std::wstring NativeSystemPath(const std::wstring& path, const std::wstring& windowsFolder);

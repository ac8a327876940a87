#pragma once
// The folders the system names, each without a trailing backslash; empty
// when the system does not tell.
#include <string>

// GetSystemWindowsDirectoryW, asked once: the machine's Windows folder,
// which every path a scan tests and the report name (a terminal server
// user's own Windows folder holds none of the system's files).
const std::wstring& WindowsFolder();
// GetSystemDirectoryW: the system folder, which holds the system's tools.
std::wstring SystemFolder();
// SHGetFolderPathW of a CSIDL_ value, as it is now.
std::wstring ShellFolder(int csidl);
// The same with a trailing backslash; just the backslash when the shell
// cannot supply it.
std::wstring ShellFolderWithBackslash(int csidl);
// GetTempPathW: the user's temporary folder.
std::wstring TemporaryFolder();

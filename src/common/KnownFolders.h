#pragma once
// The folders the system names, each without a trailing backslash; empty
// when the system does not tell.
#include <string>

// GetWindowsDirectoryW: the user's Windows folder (their own one on a
// terminal server).
std::wstring WindowsFolder();
// GetSystemWindowsDirectoryW: the machine's Windows folder.
std::wstring SystemWindowsFolder();
// GetSystemDirectoryW: the system folder, which holds the system's tools.
std::wstring SystemFolder();
// SHGetFolderPathW of a CSIDL_ value, as it is now.
std::wstring ShellFolder(int csidl);
// The same with a trailing backslash; just the backslash when the shell
// cannot supply it.
std::wstring ShellFolderWithBackslash(int csidl);
// GetTempPathW: the user's temporary folder.
std::wstring TemporaryFolder();

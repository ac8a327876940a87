#pragma once
// Whether what a registry entry names is on the disk, asked the way a scan
// must: a path too short to be one, or on a floppy drive that would make the
// system wait for a disk, is never looked at.
#include <string>

// The two guards: more than two characters, and not on drive A: or B:
// written in capitals.
bool IsPlausiblePath(const std::wstring& path);
// Whether a file (not a folder) exists. Paths of two characters or fewer and
// paths on drive A: or B: written in capitals count as missing without a look
// at the disk; a locked file counts as existing.
bool SafeFileExists(const std::wstring& path);
// Whether a folder exists, with the same two guards.
bool SafeDirectoryExists(const std::wstring& path);
// Either of the two, with one look at the disk where that suffices.
bool SafeFileOrDirectoryExists(const std::wstring& path);

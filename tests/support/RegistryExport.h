#pragma once
// A full text export of a registry subtree, written with raw calls that
// bypass the code under test, for comparing the registry before a repair
// with the registry after its restore.
#include "common/WinApi.h"

#include <string>

// One line per key (its path below `path` and its access list) and per value
// (name, type and data); names and data in hexadecimal, so any UTF-16 text
// shows; keys and values sorted. "<missing>" when the key does not open.
std::wstring ExportTree(HKEY root, const std::wstring& path, REGSAM view = 0);

// The DACL of the key in the system's text form.
std::wstring KeyAccessListText(HKEY root, const std::wstring& path, REGSAM view = 0);

// Replaces the key's access list with the one in the system's text form.
void SetKeyAccessListText(HKEY root, const std::wstring& path, const std::wstring& sddl, REGSAM view = 0);

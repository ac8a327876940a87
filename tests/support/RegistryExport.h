#pragma once
// Registry helpers of the tests, written with raw calls that bypass the code
// under test: a full text export of a subtree, for comparing the registry
// before a repair with the registry after its restore; access lists; links.
#include "common/WinApi.h"

#include <string>

// One line per key (its path below `path` and its access list) and per value
// (name, type and data); names and data in hexadecimal, so any UTF-16 text
// shows; keys and values sorted. "<missing>" when the key does not open.
std::wstring ExportTree(HKEY root, const std::wstring& path, REGSAM view = 0);

// The DACL of the key in the system's text form.
std::wstring KeyAccessListText(HKEY root, const std::wstring& path, REGSAM view = 0);

// Replaces the key's access list with the one in the system's text form;
// with REG_OPTION_OPEN_LINK, a registry link's own list.
void SetKeyAccessListText(HKEY root, const std::wstring& path, const std::wstring& sddl, REGSAM view = 0,
                          DWORD options = 0);

// The system's own name of a key: \REGISTRY\USER\<SID>\Software\...
std::wstring KernelName(HKEY root, const std::wstring& path);

// A registry link at root\path that leads to target (the system's own name
// of a key), removed as a link at the end.
class TRegistryLink {
public:
  TRegistryLink(HKEY root, const std::wstring& path, const std::wstring& target);
  ~TRegistryLink();
  TRegistryLink(const TRegistryLink&) = delete;
  TRegistryLink& operator=(const TRegistryLink&) = delete;

private:
  HKEY FLink = nullptr;
};

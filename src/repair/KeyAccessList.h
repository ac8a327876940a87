#pragma once
// Registry keys' access lists: read, written and compared. The results say
// what happened; only a key reached through a registry link raises.
#include "common/WinApi.h"
#include "registry/Registryx86x64.h"

#include <string>
#include <vector>

// The key's access list as a self-relative descriptor holding the DACL;
// the system's status when it cannot be read.
LSTATUS ReadKeyAccessList(HKEY key, std::vector<BYTE>& descriptor);
// Gives the key that list, protected from inheritance when the descriptor
// says so. Raises ERegistryLink for a key that is not in place (see
// OpenKeyInPlace).
LSTATUS WriteKeyAccessList(TRootKey root, const std::wstring& key, TRegistryView view,
                           const std::vector<BYTE>& descriptor);
// The DACL of a descriptor in the system's text form, for comparing lists.
std::wstring AccessListText(const std::vector<BYTE>& descriptor);

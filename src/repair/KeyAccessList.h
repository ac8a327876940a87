#pragma once
// Registry keys' access lists: read, written and compared.
#include "common/Expected.h"
#include "common/WinApi.h"
#include "registry/Registryx86x64.h"

#include <string>
#include <vector>

// An access list that is no valid security descriptor: one a successful
// call gave without a descriptor, or one to be written that is damaged.
class EInvalidAccessList : public EUserError {
public:
  using EUserError::EUserError;
};

// The key's access list as a self-relative descriptor holding the DACL; the
// failure (ERegistryError, or EInvalidAccessList) blames `shownName`.
TExpected<std::vector<BYTE>> ReadKeyAccessList(HKEY key, const std::wstring& shownName);
// Gives the key that list, protected from inheritance when the descriptor
// says so. Raises ERegistryError when the system refuses, EInvalidAccessList
// for a damaged descriptor, and ERegistryLink for a key that is not in place
// (see OpenKeyInPlace).
void WriteKeyAccessList(TRootKey root, const std::wstring& key, TRegistryView view,
                        const std::vector<BYTE>& descriptor);
// Whether a failure's code says the key is no longer there.
bool KeyIsGone(DWORD code) noexcept;
// The DACL of a descriptor in the system's text form, for comparing lists.
std::wstring AccessListText(const std::vector<BYTE>& descriptor);

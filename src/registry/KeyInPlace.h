#pragma once
// Keys that a repair or a restore changes, opened as themselves. Both run
// with an administrator's rights, while a user may replace any key of their
// own by a registry link: through one, a restore of the user's Run value
// would write the machine's. So the key itself is opened as a link would be
// (REG_OPTION_OPEN_LINK) and must be no link, and where it really is, by the
// system's own name for it, must lie in the keys of the root it is named
// by. A link on the way that stays inside those keys, as the system's own
// CurrentControlSet and a user's Software\Classes do, leads nowhere its
// owner could not write anyway, and is followed.
#include "Registryx86x64.h"

#include <optional>
#include <string>
#include <string_view>

// A key that a change would reach only through a registry link. The
// message names the key and where it leads.
class ERegistryLink : public EUserError {
public:
  using EUserError::EUserError;
};

// Where the key opened as itself leads when it is a registry link, as the
// system names the target (\REGISTRY\MACHINE\...); empty when it is none or
// its link value cannot be read.
std::optional<std::wstring> LinkTargetOf(HKEY itself);

// Raises ERegistryLink, naming the key as `shown`, when the key opened as
// itself is a registry link.
void RequireNoLink(HKEY itself, const std::wstring& shown);

// Whether a key the system names `kernelName` lies in the keys of
// root\path: HKEY_LOCAL_MACHINE's, the current user's (their classes
// included), one user's of HKEY_USERS, or the machine's and the current
// user's classes for HKEY_CLASSES_ROOT.
bool InKeysOf(TRootKey root, std::wstring_view path, std::wstring_view kernelName);

// Opens root\path with `access` as itself. Empty, with the system's status
// in *status when asked for, when it does not open. Raises ERegistryLink
// when it is a link or lies outside the keys of its root.
std::optional<TRegistryKey> OpenKeyInPlace(TRootKey root, std::wstring_view path, REGSAM access, TRegistryView view,
                                           LSTATUS* status = nullptr);

// Opens root\path as OpenKeyInPlace does, first making it and whatever is
// missing above it, each key made below its parent as itself. Raises
// ERegistryError when a key cannot be made or opened, ERegistryLink as above.
TRegistryKey CreateKeyInPlace(TRootKey root, std::wstring_view path, REGSAM access, TRegistryView view);

// Deletes root\path, a key without subkeys, as itself; the system's status.
// Raises ERegistryLink as OpenKeyInPlace does.
LSTATUS DeleteLeafKeyInPlace(TRootKey root, std::wstring_view path, TRegistryView view);

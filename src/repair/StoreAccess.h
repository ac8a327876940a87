#pragma once
// Who may change the backup store. Whoever may write it may plant records
// that an administrator's undo applies, so only Administrators and SYSTEM
// may: the store's own folders are made with that access list, and a store
// that anyone else may change or owns is refused. A volume that keeps no
// access lists (a FAT stick) cannot say who may write; there the records'
// seals alone tell a planted record.
#include "common/WinApi.h"

#include <string>

// Whether the account is the Administrators group or SYSTEM, the two that
// may always change the store and read the secret that seals its records.
bool IsAdministratorsOrSystem(PSID sid);

// The access list the store's folders and files are made with:
// Administrators and SYSTEM full control, inherited by what is made inside,
// nobody else.
SECURITY_ATTRIBUTES* StoreFolderSecurity();

// The account of the first entry of the list that allows any of `rights`
// on the object itself to an account `trusted` does not accept; none when
// there is no such entry.
PSID FirstOtherAllowed(PACL list, ACCESS_MASK rights, bool (*trusted)(PSID));

// Raises EBackupStoreError naming the account and the path when anyone but
// Administrators, SYSTEM, TrustedInstaller and (when this process runs as
// an administrator) its own user may change the folder or the path in it,
// or owns one; what does not exist is not asked. `store` names the store in
// the message; it says how to mend it.
void RequireAdministratorsOnly(const std::wstring& folder, const std::wstring& store);

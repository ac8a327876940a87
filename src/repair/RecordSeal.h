#pragma once
// The secret that seals the backup store's records. A record's digests
// catch a damaged file, not a changed record: whoever can write the store
// can recompute them. The seal, an HMAC-SHA-256 keyed by this secret, can
// be made only by who can read the secret: Administrators and SYSTEM.
#include "common/WinApi.h"

#include <string>
#include <vector>

// Where the secret is kept: HKEY_LOCAL_MACHINE\<this>, in the 64-bit view
// (both builds share one store), value "RecordSealKey", in a key only
// Administrators and SYSTEM may read or change.
inline constexpr wchar_t RecordSealKeyPath[] = L"SOFTWARE\\Pathmender";

// The secret, made on first use. Raises EBackupStoreError when it cannot be
// read or made (no administrator), or when its key lets anyone else read
// or change it, saying how to mend that. Processes that make it at once
// all get the one that is kept.
std::vector<BYTE> RecordSealSecret(const std::wstring& keyPath = RecordSealKeyPath);

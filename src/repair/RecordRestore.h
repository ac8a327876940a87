#pragma once
// One way back for every record of the store, whichever problem wrote it.
#include "BackupsManagerUnit.h"

#include <cstdint>

// Restores record `index` by its "Type" and saves the store when the restore
// took the record out. Raises ERestoreError, with the reason for the user,
// for a record it cannot put back (an unknown type among them).
void RestoreRecord(TBackupsManager& manager, int32_t index);

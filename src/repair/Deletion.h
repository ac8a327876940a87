#pragma once
// What became of deleting something a backup covers: done, or why not, and
// whether the backup is still needed.
#include "common/Expected.h"
#include "common/Win32Error.h"

enum class TDeleteResult {
  Deleted,
  AlreadyGone,  // removed since its backup, by this run or another hand: its backup is not needed
};

// A deletion that stopped part-way: what went is in the backup, which must
// stay. Any other failure deleted nothing.
class EPartlyDeleted : public EUserError {
public:
  using EUserError::EUserError;
};

using TDeletion = TExpected<TDeleteResult>;

#pragma once
// Privileges of the process, switched on for as long as a piece of work needs them.
#include "common/WinApi.h"

// Switches one privilege of the process on or off; tells whether it was on
// before. Returns 0 or the Windows error code (ERROR_NOT_ALL_ASSIGNED when
// the token does not hold it).
DWORD SetPrivilege(const wchar_t* name, bool enable, bool& wasEnabled);

// Holds a privilege on for its lifetime and switches it off again at the end
// only when it was off before.
class TPrivilegeBracket {
public:
  explicit TPrivilegeBracket(const wchar_t* name);
  ~TPrivilegeBracket();
  TPrivilegeBracket(const TPrivilegeBracket&) = delete;
  TPrivilegeBracket& operator=(const TPrivilegeBracket&) = delete;
  // False when the privilege could not be switched on: skip the work.
  bool Active() const noexcept { return FActive; }

private:
  const wchar_t* FName;
  bool FActive = false;
  bool FWasEnabled = true;
};

#include "Privileges.h"

#include "common/UniqueHandle.h"

DWORD SetPrivilege(const wchar_t* name, bool enable, bool& wasEnabled) {
  wasEnabled = true;
  // The process's token: the program never impersonates, so it is the one every access check uses.
  TKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put()))
    return ::GetLastError();
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  if (!::LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid)) return ::GetLastError();
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
  TOKEN_PRIVILEGES previous = {};
  DWORD previousSize = sizeof previous;
  if (!::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, sizeof previous, &previous, &previousSize))
    return ::GetLastError();
  // The call succeeds for a privilege the token does not hold; only this says so.
  if (::GetLastError() == ERROR_NOT_ALL_ASSIGNED) return ERROR_NOT_ALL_ASSIGNED;
  // No previous state listed: the adjustment changed nothing, so it was already as asked.
  wasEnabled = previous.PrivilegeCount == 0 || (previous.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
  return 0;
}

TPrivilegeBracket::TPrivilegeBracket(const wchar_t* name) : FName(name) {
  FActive = SetPrivilege(name, true, FWasEnabled) == 0;
}

TPrivilegeBracket::~TPrivilegeBracket() {
  bool ignored = false;
  if (FActive && !FWasEnabled) SetPrivilege(FName, false, ignored);
}

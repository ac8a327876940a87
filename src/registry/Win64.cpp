#include "Win64.h"

#include "common/SystemFunction.h"
#include "common/WinApi.h"

bool IsWow64() {
  using TIsWow64Process = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Looked up at run time: systems older than XP SP2 have no such call and no WOW64.
  const auto isWow64Process = SystemFunction<TIsWow64Process>(L"kernel32.dll", "IsWow64Process");
  if (isWow64Process == nullptr) return false;
  BOOL wow64 = FALSE;
  if (!isWow64Process(::GetCurrentProcess(), &wow64)) throw EWow64Error("IsWow64: bad process handle");
  return wow64 != FALSE;
}

bool IsWow64Result() {
  static const bool result = IsWow64();
  return result;
}

/*
 * Tells whether this process runs under WOW64; IsWow64Result asks once and keeps the answer in a
 * function-local static.
 */
#include "Win64.h"

#include "common/Win32Error.h"
#include "common/WinApi.h"

bool IsWow64() {
  BOOL wow64 = FALSE;
  if (!::IsWow64Process(::GetCurrentProcess(), &wow64)) ThrowLastError(L"IsWow64Process", L"this process");
  return wow64 != FALSE;
}

bool IsWow64Result() {
  static const bool result = IsWow64();
  return result;
}

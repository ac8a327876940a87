#pragma once
// Calls some supported Windows versions lack (Windows 10's DPI calls on
// Windows 7), looked up at run time so the program still starts there.
// Calls every supported version has are linked directly.
#include "WinApi.h"

// The function of a loaded system library; null when the library or the
// function is missing.
template <typename TFunction>
TFunction SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = ::GetModuleHandleW(library);
  return module ? reinterpret_cast<TFunction>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

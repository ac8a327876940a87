#pragma once
// Calls some Windows versions lack, looked up at run time so the program
// still starts there.
#include "WinApi.h"

// The function of a loaded system library; null when the library or the
// function is missing.
template <typename TFunction>
TFunction SystemFunction(const wchar_t* library, const char* name) {
  const HMODULE module = ::GetModuleHandleW(library);
  return module ? reinterpret_cast<TFunction>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

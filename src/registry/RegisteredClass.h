#pragma once
// The COM class a class identifier names: HKEY_CLASSES_ROOT\CLSID\<id>, its
// name and the program that serves it.
#include "Registryx86x64.h"

#include <optional>
#include <string>

struct TRegisteredClass {
  // The class key's default value; empty when it has none.
  std::optional<TRegistryValue> Name;
  // The default value of LocalServer32, else of InprocServer32 (one that is
  // there but empty still wins); empty when neither has one.
  std::optional<TRegistryValue> Server;
};

// The class in the view; empty when no class key is there. An empty
// identifier or one with a backslash names none: it would name CLSID itself
// or a key below a class.
std::optional<TRegisteredClass> LookUpClass(const std::wstring& classId, TViewOverride view = {});

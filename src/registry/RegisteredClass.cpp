/*
 * Looks up a COM class under HKEY_CLASSES_ROOT\CLSID in the asked view. The class key's default
 * value is its name. The server is the default value of the first of LocalServer32 and
 * InprocServer32 that opens and has one.
 */
#include "RegisteredClass.h"

namespace {

std::optional<TRegistryValue> DefaultValue(const TRegistryKey& key) {
  TRegistryValue value;
  if (key.QueryValue(L"", value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TRegisteredClass> LookUpClass(const std::wstring& classId, TViewOverride view) {
  if (classId.empty() || classId.find(L'\\') != std::wstring::npos) return std::nullopt;
  const auto key = TRegistryKey::Open(TRootKey::ClassesRoot, L"CLSID\\" + classId, KeyTestAccess, view);
  if (!key) return std::nullopt;
  TRegisteredClass found;
  found.Name = DefaultValue(*key);
  for (const wchar_t* server : {L"LocalServer32", L"InprocServer32"}) {
    const auto serverKey = key->OpenSubkey(server, WithView(KeyTestAccess, view));
    if (serverKey && (found.Server = DefaultValue(*serverKey))) break;
  }
  return found;
}

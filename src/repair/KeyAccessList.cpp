/*
 * Reads a registry key's DACL into a self-relative descriptor buffer, writes such a buffer back to
 * a key opened through OpenKeyInPlace, and renders a buffer as SDDL text so that two lists can be
 * compared as strings. Reading probes RegGetKeySecurity for the size before the real call. Writing
 * checks the buffer first and carries the descriptor's protection flag over.
 */
#include "KeyAccessList.h"

#include "common/UniqueHandle.h"
#include "registry/KeyInPlace.h"

#include <sddl.h>

TExpected<std::vector<BYTE>> ReadKeyAccessList(HKEY key, const std::wstring& shownName) {
  DWORD size = 0;
  // The first call has no buffer and should fail with ERROR_INSUFFICIENT_BUFFER, setting size; a
  // success here means the system gave no descriptor.
  LSTATUS status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  if (status == ERROR_SUCCESS)
    return EInvalidAccessList(L"The access list of " + shownName + L" cannot be read: the system gave none.");
  if (status != ERROR_INSUFFICIENT_BUFFER) return ERegistryError(status, L"RegGetKeySecurity", shownName);
  std::vector<BYTE> descriptor(size, 0);
  status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  if (status != ERROR_SUCCESS) return ERegistryError(status, L"RegGetKeySecurity", shownName);
  // Trimmed to the size the second call reports, which can be less than the probe asked for.
  descriptor.resize(size);
  return descriptor;
}

void WriteKeyAccessList(TRootKey root, const std::wstring& key, TRegistryView view,
                        const std::vector<BYTE>& descriptor) {
  const std::wstring shown = FullKeyName(root, key);
  if (descriptor.empty() || !::IsValidSecurityDescriptor(const_cast<BYTE*>(descriptor.data())))
    throw EInvalidAccessList(L"The access list kept for " + shown + L" is damaged.");
  LSTATUS status = ERROR_SUCCESS;
  // The view bits go both into the access mask and to the opener as the view; WRITE_DAC is the
  // only right the write needs.
  const auto opened = OpenKeyInPlace(root, key, WRITE_DAC | (view & ViewBits), view & ViewBits, &status);
  if (!opened) throw ERegistryError(status, L"RegOpenKeyExW", shown);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(const_cast<BYTE*>(descriptor.data()), &control, &revision);
  // The inheritance flag travels only when the call names it.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  // Nothing is written when the buffer is empty or invalid or the key cannot be opened, since each
  // of those throws first.
  status = ::RegSetKeySecurity(opened->Handle(), what, const_cast<BYTE*>(descriptor.data()));
  if (status != ERROR_SUCCESS) throw ERegistryError(status, L"RegSetKeySecurity", shown);
}

bool KeyIsGone(DWORD code) noexcept { return code == ERROR_FILE_NOT_FOUND || code == ERROR_KEY_DELETED; }

std::wstring AccessListText(const std::vector<BYTE>& descriptor) {
  if (descriptor.empty()) return {};
  LPWSTR text = nullptr;
  // An empty result stands for both an empty buffer and a failed conversion, so two such lists
  // compare equal.
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(const_cast<BYTE*>(descriptor.data()), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  // owner holds the text the conversion returned for the rest of the scope; the return copies it
  // into a std::wstring before owner is destroyed.
  const TLocalMemory owner(text);
  return text;
}

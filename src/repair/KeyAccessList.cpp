#include "KeyAccessList.h"

#include "common/UniqueHandle.h"
#include "registry/KeyInPlace.h"

#include <sddl.h>

LSTATUS ReadKeyAccessList(HKEY key, std::vector<BYTE>& descriptor) {
  DWORD size = 0;
  LSTATUS status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  if (status != ERROR_INSUFFICIENT_BUFFER) return status == ERROR_SUCCESS ? ERROR_INVALID_DATA : status;
  descriptor.assign(size, 0);
  status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  descriptor.resize(status == ERROR_SUCCESS ? size : 0);
  return status;
}

LSTATUS WriteKeyAccessList(TRootKey root, const std::wstring& key, TRegistryView view,
                           const std::vector<BYTE>& descriptor) {
  if (descriptor.empty() || !::IsValidSecurityDescriptor(const_cast<BYTE*>(descriptor.data())))
    return ERROR_INVALID_SECURITY_DESCR;
  LSTATUS status = ERROR_SUCCESS;
  const auto opened = OpenKeyInPlace(root, key, WRITE_DAC | (view & ViewBits), view & ViewBits, &status);
  if (!opened) return status;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(const_cast<BYTE*>(descriptor.data()), &control, &revision);
  // The inheritance flag travels only when the call names it.
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  return ::RegSetKeySecurity(opened->Handle(), what, const_cast<BYTE*>(descriptor.data()));
}

std::wstring AccessListText(const std::vector<BYTE>& descriptor) {
  if (descriptor.empty()) return {};
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(const_cast<BYTE*>(descriptor.data()), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
    return {};
  const TLocalMemory owner(text);
  return text;
}

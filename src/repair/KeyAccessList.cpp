#include "KeyAccessList.h"

#include "AccessListJournal.h"
#include "common/UniqueHandle.h"
#include "core/Logger.h"

#include <sddl.h>

namespace {

// Empty when the key does not open, with the reason in *status when asked
// for. The view is in the access mask.
std::optional<TRegistryKey> OpenKey(TRootKey root, const std::wstring& key, REGSAM access, LSTATUS* status = nullptr) {
  return TRegistryKey::Open(root, key, access, access & ViewBits, status);
}

}  // namespace

bool GrantKeyToEveryone(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  const auto opened = OpenKey(root, key, READ_CONTROL | WRITE_DAC | (view & ViewBits));
  std::vector<BYTE> descriptor;
  if (!opened || ReadKeyAccessList(opened->Handle(), descriptor) != ERROR_SUCCESS) return false;
  SECURITY_DESCRIPTOR everyone;
  if (!::InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE))
    return false;
  // On disk before the change: a run killed while the key is open leaves what gives its list back.
  if (TAccessListJournal* journal = TAccessListJournal::Active()) {
    try {
      kept.JournalEntry = journal->Add(root, key, view, descriptor);
    } catch (const EWin32Error& error) {
      WriteLog(error.Message(), L"GrantKeyToEveryone");
      return false;
    }
  }
  kept.Keep(std::move(descriptor));
  return ::RegSetKeySecurity(opened->Handle(), DACL_SECURITY_INFORMATION, &everyone) == ERROR_SUCCESS;
}

bool ApplyKeySecurity(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  if (kept.Empty()) return false;
  const LSTATUS status = WriteKeyAccessList(root, key, view, kept.Descriptor());
  TAccessListJournal* journal = TAccessListJournal::Active();
  if (kept.JournalEntry && journal != nullptr &&
      (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED))
    journal->Clear(*kept.JournalEntry);
  kept.Release();
  return status == ERROR_SUCCESS;
}

TKeyOpenedToEveryone::TKeyOpenedToEveryone(TRootKey root, std::wstring key, TRegistryView view)
    : FRoot(root), FKey(std::move(key)), FView(view) {
  FOpened = GrantKeyToEveryone(FRoot, FKey, FView, FKept);
}

TKeyOpenedToEveryone::~TKeyOpenedToEveryone() {
  // A deleted key has no list to give back; ApplyKeySecurity then finds nothing to open.
  ApplyKeySecurity(FRoot, FKey, FView, FKept);
}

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
  const auto opened = OpenKey(root, key, WRITE_DAC | (view & ViewBits), &status);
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

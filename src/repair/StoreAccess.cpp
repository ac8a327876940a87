/*
 * Judges whether the backup store may be used by who owns it and who may change it, and builds the
 * access list that new store folders are made with. RequireAdministratorsOnly first asks whether
 * the volume keeps access lists, then reads the owner and access list of the folder, backups.ini
 * and backuped. Untrusted reports the owner when IsTrusted rejects it, or else the first entry
 * FirstOtherAllowed finds that grants a changing right to an account IsTrusted rejects.
 */
#include "StoreAccess.h"

#include "BackupsManagerUnit.h"
#include "common/UniqueHandle.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

// Changing the object, or who may.
constexpr ACCESS_MASK ChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                       FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL;

bool RunsAsAdministrator() {
  // Worked out once per process and kept; any failed call counts as not an administrator.
  static const bool administrator = [] {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    BOOL member = FALSE;
    return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           ::CheckTokenMembership(nullptr, sid, &member) && member;
  }();
  return administrator;
}

bool IsOwnUser(PSID sid) {
  TKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
  // Room for the TOKEN_USER header and the largest SID, so one call suffices; any failure counts
  // as another user.
  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD size = 0;
  if (!::GetTokenInformation(token.Get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size))
    return false;
  return ::EqualSid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, sid);
}

bool IsTrusted(PSID sid) {
  if (IsAdministratorsOrSystem(sid)) return true;
  LPWSTR text = nullptr;
  if (::ConvertSidToStringSidW(sid, &text)) {
    const TLocalMemory owner(text);
    // One account besides Administrators and SYSTEM is accepted by its SID text.
    if (std::wstring(text) == L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464") return true;
  }
  // The process's own user counts only when the process runs as an administrator.
  return RunsAsAdministrator() && IsOwnUser(sid);
}

std::wstring AccountName(PSID sid) {
  wchar_t name[256] = {}, domain[256] = {};
  DWORD nameSize = 256, domainSize = 256;
  SID_NAME_USE use;
  if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use))
    return domain[0] != L'\0' ? std::wstring(domain) + L"\\" + name : std::wstring(name);
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(sid, &text)) return L"an unknown account";
  const TLocalMemory owner(text);
  return text;
}

// Who, besides the trusted, may change or owns the path; empty when nobody.
std::wstring Untrusted(const std::wstring& path) {
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD status = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                               nullptr, &list, nullptr, &descriptor);
  // A path whose security cannot be read is refused as well, with the system's reason.
  if (status != ERROR_SUCCESS) return L"nobody can tell who (" + SystemErrorText(status) + L")";
  const TLocalMemory kept(descriptor);
  // The owner is asked first, since an owner may rewrite the access list whatever it says.
  if (owner != nullptr && !IsTrusted(owner)) return AccountName(owner) + L" owns";
  // A missing access list grants all access to everyone.
  if (list == nullptr) return L"everyone";
  // The account pointer points into the descriptor that `kept` frees on return, so its name is
  // read here.
  if (const PSID other = FirstOtherAllowed(list, ChangingRights, IsTrusted)) return AccountName(other);
  return {};
}

bool KeepsAccessLists(const std::wstring& folder) {
  wchar_t volume[MAX_PATH + 1] = {};
  DWORD flags = 0;
  // Any failed call counts as a volume without access lists, and then the store is not checked at
  // all.
  return ::GetVolumePathNameW(folder.c_str(), volume, MAX_PATH + 1) &&
         ::GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_PERSISTENT_ACLS);
}

}  // namespace

PSID FirstOtherAllowed(PACL list, ACCESS_MASK rights, bool (*trusted)(PSID)) {
  // Deny entries and every other entry type are skipped, as is an entry that cannot be read; the
  // pointer returned lies inside `list`.
  for (DWORD i = 0; i < list->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(list, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    // An entry only for what is made inside says nothing of the object itself.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // For example, an entry that allows FILE_APPEND_DATA to an untrusted account is returned,
    // while one that allows only reading is not.
    if ((allowed->Mask & rights) && !trusted(&allowed->SidStart)) return &allowed->SidStart;
  }
  return nullptr;
}

bool IsAdministratorsOrSystem(PSID sid) {
  return ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) || ::IsWellKnownSid(sid, WinLocalSystemSid);
}

SECURITY_ATTRIBUTES* StoreFolderSecurity() {
  struct TSecurity {
    TLocalMemory Descriptor;
    SECURITY_ATTRIBUTES Attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  };
  // Built once; the static keeps the descriptor alive for every later caller of the attributes.
  static TSecurity security = [] {
    TSecurity made;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Owned by Administrators where this process may say so.
    const wchar_t* const text = RunsAsAdministrator() ? L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
                                                      : L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor, nullptr)) {
      made.Descriptor.Reset(descriptor);
      made.Attributes.lpSecurityDescriptor = descriptor;
    }
    return made;
  }();
  // When the conversion failed, the result is null and no attributes are given out.
  return security.Attributes.lpSecurityDescriptor != nullptr ? &security.Attributes : nullptr;
}

void RequireAdministratorsOnly(const std::wstring& folder, const std::wstring& store) {
  if (!KeepsAccessLists(folder)) return;
  // The empty name checks the folder itself; a path that does not exist is skipped, and the first
  // untrusted path stops the store.
  for (const wchar_t* name : {L"", L"backups.ini", L"backuped"}) {
    const std::wstring path = folder + name;
    if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    const std::wstring who = Untrusted(path);
    if (who.empty()) continue;
    throw EBackupStoreError(
        L"The backup store " + store + L" is not used: " + who + L" may change " + path +
        L", and only Administrators and SYSTEM may change a backup store, or anyone could plant records that an "
        L"administrator's undo would apply. Keep Pathmender in a folder only administrators can change (such as "
        L"Program Files), or take the others' rights to change that folder away.");
  }
}

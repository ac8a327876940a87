/*
 * Provides scratch registry keys and temporary folders for tests, along with helpers for
 * junctions, message pumping, argument parsing and test data. TTestKey and TTempFolder both take
 * their names from UniqueTestName, which joins the running gtest name, the process ID and a
 * per-process counter, so parallel processes and repeated fixtures within one test get separate
 * places. Each fixture creates its place in its constructor and deletes the whole subtree in its
 * destructor. A key whose access was denied must be opened again with AllowEveryone before that
 * destructor runs. Registry failures are turned into std::runtime_error by Check.
 */
#include "TestFixtures.h"

#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/Thread.h"
#include "common/UniqueHandle.h"

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <gtest/gtest.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// Widens byte by byte, one char to one wchar_t, which keeps ASCII test names as they are.
std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

void Check(LSTATUS status, const char* what) {
  // The message carries the failing call's name and its Win32 status code, e.g. "RegOpenKeyExW
  // failed: 2".
  if (status != ERROR_SUCCESS) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(status));
}

void SetEveryoneAccess(HKEY root, REGSAM view, const std::wstring& path, ACCESS_MODE mode, DWORD rights) {
  HKEY key = nullptr;
  // READ_CONTROL and WRITE_DAC are the rights needed to replace the access list; view adds the
  // caller's registry view bits to them.
  Check(::RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | WRITE_DAC | view, &key), "RegOpenKeyExW");
  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID everyone = nullptr;
  ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
  EXPLICIT_ACCESSW entry = {};
  entry.grfAccessPermissions = rights;
  entry.grfAccessMode = mode;
  entry.grfInheritance = NO_INHERITANCE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  PACL acl = nullptr;
  ::SetEntriesInAclW(1, &entry, nullptr, &acl);
  SECURITY_DESCRIPTOR descriptor;
  ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  ::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
  // The status is kept so that the ACL, the SID and the key are all freed before Check can throw.
  const LSTATUS status = ::RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor);
  ::LocalFree(acl);
  ::FreeSid(everyone);
  ::RegCloseKey(key);
  Check(status, "RegSetKeySecurity");
}

}  // namespace

std::wstring NativeSystemFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  // A 64-bit process sees the real system folder directly, so the 32-bit branch below is only
  // reached in a 32-bit build.
  if constexpr (sizeof(void*) == 8) return std::wstring(folder, ::GetSystemDirectoryW(folder, MAX_PATH + 1));
  // For a 32-bit process the Windows folder plus "\Sysnative" names the real system folder, not
  // the redirected one.
  return std::wstring(folder, ::GetSystemWindowsDirectoryW(folder, MAX_PATH + 1)) + L"\\Sysnative";
}

std::wstring UniqueTestName() {
  // The counter gives each call within one test a different name, e.g. "Suite.Name-1234-0" and
  // then "Suite.Name-1234-1".
  static std::atomic<unsigned> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test (no test info), the base name is "test".
  std::wstring name = info ? Widen(info->test_suite_name()) + L"." + Widen(info->name()) : L"test";
  // Parameterized gtest names contain '/', and a '\' would add a path level, so both become '_'
  // before the name is used as a key or folder name.
  for (auto& c : name)
    if (c == L'/' || c == L'\\') c = L'_';
  return name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
}

TTestKey::TTestKey(HKEY root, REGSAM view)
    : FRoot(root), FView(view), FPath(L"Software\\PathmenderTests\\" + UniqueTestName()) {
  CreateSubkey(L"");
}

TTestKey::TTestKey(HKEY root, std::wstring path, REGSAM view) : FRoot(root), FView(view), FPath(std::move(path)) {
  CreateSubkey(L"");
}

TTestKey::~TTestKey() {
  // The path is split into parent and last segment, because RegDeleteTreeW removes a named subkey
  // of an open key.
  const size_t slash = FPath.find_last_of(L'\\');
  // With no backslash, the parent is the root itself, and substr(npos + 1) wraps to substr(0), the
  // whole path.
  const std::wstring parentPath = slash == std::wstring::npos ? L"" : FPath.substr(0, slash);
  HKEY parent = nullptr;
  // Failures are ignored here, since a destructor must not throw.
  if (::RegOpenKeyExW(FRoot, parentPath.c_str(), 0, KEY_ALL_ACCESS | FView, &parent) == ERROR_SUCCESS) {
    ::RegDeleteTreeW(parent, FPath.substr(slash + 1).c_str());
    ::RegCloseKey(parent);
  }
}

void TTestKey::CreateSubkey(std::wstring_view relative) const {
  // An empty relative path means the fixture's own key.
  const std::wstring path = relative.empty() ? FPath : Sub(relative);
  HKEY key = nullptr;
  // RegCreateKeyExW also creates any missing intermediate keys and succeeds when the key already
  // exists.
  Check(::RegCreateKeyExW(FRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | FView, nullptr, &key, nullptr),
        "RegCreateKeyExW");
  ::RegCloseKey(key);
}

void TTestKey::SetValue(std::wstring_view relative, std::wstring_view name, DWORD type, const void* data,
                        DWORD size) const {
  const std::wstring path = relative.empty() ? FPath : Sub(relative);
  HKEY key = nullptr;
  // The key is created if needed, so a value can be set in a subkey that was never made
  // explicitly.
  Check(::RegCreateKeyExW(FRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | FView, nullptr, &key, nullptr),
        "RegCreateKeyExW");
  // The status is kept so the key is closed before Check can throw.
  const LSTATUS status =
      ::RegSetValueExW(key, std::wstring(name).c_str(), 0, type, static_cast<const BYTE*>(data), size);
  ::RegCloseKey(key);
  Check(status, "RegSetValueExW");
}

void TTestKey::SetString(std::wstring_view relative, std::wstring_view name, std::wstring_view text, DWORD type) const {
  const std::wstring data(text);
  // The size counts the terminating NUL: "abc" gives (3 + 1) * 2 = 8 bytes.
  SetValue(relative, name, type, data.c_str(), static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

bool TTestKey::Exists(std::wstring_view relative) const {
  const std::wstring path = relative.empty() ? FPath : Sub(relative);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(FRoot, path.c_str(), 0, KEY_QUERY_VALUE | FView, &key) != ERROR_SUCCESS) {
    // A key that denies reading still exists when its parent lists it.
    HKEY parent = nullptr;
    const size_t slash = path.find_last_of(L'\\');
    // Registry names are matched case-insensitively, so the enumerated names are compared with
    // lstrcmpiW.
    if (::RegOpenKeyExW(FRoot, path.substr(0, slash).c_str(), 0, KEY_READ | FView, &parent) != ERROR_SUCCESS)
      return false;
    const std::wstring name = path.substr(slash + 1);
    bool found = false;
    // A registry key name is at most 255 characters, so 256 wide characters also hold its NUL.
    wchar_t buffer[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = static_cast<DWORD>(std::size(buffer));
      // Any failure ends the loop, including ERROR_NO_MORE_ITEMS after the last subkey.
      if (::RegEnumKeyExW(parent, i, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      if (::lstrcmpiW(buffer, name.c_str()) == 0) found = true;
    }
    ::RegCloseKey(parent);
    return found;
  }
  ::RegCloseKey(key);
  return true;
}

void TTestKey::DenyEveryone(std::wstring_view relative, DWORD rights) const {
  SetEveryoneAccess(FRoot, FView, Sub(relative), DENY_ACCESS, rights);
}

void TTestKey::AllowEveryone(std::wstring_view relative) const {
  SetEveryoneAccess(FRoot, FView, Sub(relative), SET_ACCESS, KEY_ALL_ACCESS);
}

void TTestKey::LabelLowIntegrity(std::wstring_view relative) const {
  HKEY key = nullptr;
  // WRITE_OWNER is the access right needed to change a mandatory integrity label.
  Check(::RegOpenKeyExW(FRoot, Sub(relative).c_str(), 0, READ_CONTROL | WRITE_OWNER | FView, &key), "RegOpenKeyExW");
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // The SACL string holds one mandatory-label entry: low integrity, no write-up, inherited by
  // subkeys and values (OICI).
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"S:(ML;OICI;NW;;;LW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    ::RegCloseKey(key);
    throw std::runtime_error("ConvertStringSecurityDescriptorToSecurityDescriptorW failed");
  }
  // Through the native call: this Wine's RegSetKeySecurity refuses the label
  // flag (ERROR_INVALID_PARAMETER) while its kernel side keeps the label.
  using TNtSetSecurityObject = LONG(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR);
  const auto setSecurity = reinterpret_cast<TNtSetSecurityObject>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetSecurityObject")));
  // If ntdll lacks the export, the status becomes -1, and the check below throws.
  const LONG status = setSecurity ? setSecurity(key, LABEL_SECURITY_INFORMATION, descriptor) : -1;
  ::LocalFree(descriptor);
  ::RegCloseKey(key);
  // NtSetSecurityObject returns an NTSTATUS, where 0 means success.
  if (status != 0) throw std::runtime_error("NtSetSecurityObject failed: " + std::to_string(status));
}

TTempFolder::TTempFolder() {
  wchar_t temp[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH + 1, temp);
  FPath = std::wstring(temp) + L"PathmenderTests\\";
  ::CreateDirectoryW(FPath.c_str(), nullptr);
  FPath += UniqueTestName() + L"\\";
  // The name is unique among running tests; one that exists was left by an
  // ended run whose process number Wine has given out again.
  if (::CreateDirectoryW(FPath.c_str(), nullptr)) return;
  // Only a leftover folder is cleared and retried, once; any other creation error throws.
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    DeleteFolderTree(FPath);
    if (::CreateDirectoryW(FPath.c_str(), nullptr)) return;
  }
  throw std::runtime_error("CreateDirectoryW failed");
}

TTempFolder::~TTempFolder() { DeleteFolderTree(FPath); }

std::wstring TTempFolder::WriteFile(std::wstring_view name, std::string_view bytes) const {
  const std::wstring path = FPath + std::wstring(name);
  // Binary mode writes the bytes unchanged, with no newline translation.
  std::ofstream file(std::filesystem::path(path), std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This single check also catches a file that could not be opened, since writing to a failed
  // stream leaves it failed.
  if (!file) throw std::runtime_error("writing a test file failed");
  return path;
}

std::string TTempFolder::ReadFile(std::wstring_view name) const {
  std::ifstream file(std::filesystem::path(FPath + std::wstring(name)), std::ios::binary);
  // A file that cannot be opened reads as an empty string, because the iterator starts at end of
  // stream.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::wstring HostLinkFolder() {
  wchar_t program[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::wstring path(program, length);
  // The test programs live in <build>\tests, the session in <build>\wine.
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\wine\\links\\";
  return ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : folder;
}

std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (auto& c : bytes) {
    // Each byte comes from a multiply-add step on the running seed; the char cast keeps bits 16 to
    // 23, so equal seeds give equal bytes.
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  return bytes;
}

std::vector<std::wstring> FolderContents(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const TFindHandle find(::FindFirstFileW((folder + L"*").c_str(), &found));
  // A failed search, for example on a missing folder, gives an empty list.
  if (!find) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find.Get(), &found));
  return names;
}

DWORD MakeJunction(const std::wstring& link, const std::wstring& target) {
  // The link folder must be new; if it already exists, its creation error is returned.
  if (!::CreateDirectoryW(link.c_str(), nullptr)) return ::GetLastError();
  // Mount-point reparse data: the tag and sizes, then the NT path the link
  // leads to and the name shown for it, each ended by a NUL.
  struct TMountPointHeader {
    DWORD Tag;
    WORD DataLength;
    WORD Reserved;
    WORD SubstituteOffset;
    WORD SubstituteLength;
    WORD PrintOffset;
    WORD PrintLength;
  };
  const std::wstring substitute = L"\\??\\" + target;
  // Both sizes are in bytes and exclude the NUL, as the reparse fields expect.
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t), printBytes = target.size() * sizeof(wchar_t);
  // The buffer is zero-filled, so the two NUL terminators are simply the unwritten gaps after each
  // name. For target "C:\x": substitute 16 bytes, print 8 bytes, buffer 16 + 16 + 8 + 4 = 44.
  std::vector<BYTE> buffer(sizeof(TMountPointHeader) + substituteBytes + printBytes + 2 * sizeof(wchar_t));
  const TMountPointHeader header = {IO_REPARSE_TAG_MOUNT_POINT,
                                    static_cast<WORD>(buffer.size() - offsetof(TMountPointHeader, SubstituteOffset)),
                                    0,
                                    0,
                                    static_cast<WORD>(substituteBytes),
                                    static_cast<WORD>(substituteBytes + sizeof(wchar_t)),
                                    static_cast<WORD>(printBytes)};
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + sizeof header, substitute.c_str(), substituteBytes);
  std::memcpy(buffer.data() + sizeof header + substituteBytes + sizeof(wchar_t), target.c_str(), printBytes);
  DWORD error = ERROR_SUCCESS;
  {
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder, and FILE_FLAG_OPEN_REPARSE_POINT
    // opens the folder itself rather than what it points to.
    TFileHandle folder(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD returned = 0;
    if (!folder || !::DeviceIoControl(folder.Get(), FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr))
      error = ::GetLastError();
  }
  // The block above has already closed the handle; on failure the empty folder is removed so that
  // link is gone, as promised.
  if (error != ERROR_SUCCESS) ::RemoveDirectoryW(link.c_str());
  return error;
}

bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD milliseconds) {
  // The wait is capped at 10 ms per round, so the condition is rechecked often even when no
  // message arrives.
  const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
  while (!condition()) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10)),
                                QS_ALLINPUT);
    // Each round runs CheckSynchronize before draining the message queue.
    CheckSynchronize();
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

std::string Shown(std::wstring_view text) { return WideToUtf8(EscapeControls(text)); }

std::vector<std::wstring> ParsedArguments(const std::wstring& commandLine) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(commandLine.c_str(), &count);
  // A failed parse returns null, which gives an empty vector.
  std::vector<std::wstring> parsed(arguments, arguments + (arguments ? count : 0));
  ::LocalFree(arguments);
  return parsed;
}

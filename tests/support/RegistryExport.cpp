/*
 * Registry helpers for the tests, calling the Win32 API directly. ExportTree walks a subtree
 * depth-first through ExportKey, which appends one text line per key and per value to a shared
 * vector. ExportTree then sorts those lines, so exports of equal trees compare equal as strings.
 * KeyAccessListText and SetKeyAccessListText convert a key's DACL to and from SDDL text.
 * KernelName asks ntdll for a key's kernel path, and TRegistryLink makes a volatile link key and
 * deletes it through its own handle.
 */
#include "RegistryExport.h"

#include <sddl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Two uppercase digits per byte, high nibble first: the byte 0x3A gives "3A".
std::wstring Hex(const void* data, size_t size) {
  static const wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring text;
  const auto* bytes = static_cast<const BYTE*>(data);
  for (size_t i = 0; i < size; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Hexes the UTF-16 code units as they lie in memory, so on little-endian Windows L"A" gives
// "4100". Spaces and backslashes in a name stay inside one space-free token of the line.
std::wstring HexName(const std::wstring& name) { return Hex(name.data(), name.size() * sizeof(wchar_t)); }

void ExportKey(HKEY key, const std::wstring& relative, REGSAM view, std::vector<std::wstring>& lines) {
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  // This text stays when reading or converting the descriptor fails, so the key still gets its
  // line.
  std::wstring sddl = L"<no access list>";
  if (::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size) == ERROR_SUCCESS) {
    LPWSTR text = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                               DACL_SECURITY_INFORMATION, &text, nullptr)) {
      sddl = text;
      ::LocalFree(text);
    }
  }
  // The starting key's relative path is empty, so its line reads "key" followed by two spaces.
  lines.push_back(L"key " + HexName(relative) + L" " + sddl);
  // One buffer is reused for value names and subkey names alike.
  std::vector<wchar_t> name(32768);
  std::vector<BYTE> data;
  for (DWORD i = 0;; ++i) {
    // length is reset each round because each call overwrites it with the name's length.
    DWORD length = static_cast<DWORD>(name.size()), type = 0, bytes = 0;
    // Without a data buffer, this call reports only the value's name, its type and its data size
    // in bytes.
    LSTATUS status = ::RegEnumValueW(key, i, name.data(), &length, nullptr, &type, nullptr, &bytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) throw std::runtime_error("RegEnumValueW failed");
    const std::wstring valueName(name.data(), length);
    data.resize(bytes);
    // The data is read in a second call, by name, into a buffer of the enumerated size.
    status = ::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, data.data(), &bytes);
    if (status != ERROR_SUCCESS) throw std::runtime_error("RegQueryValueExW failed");
    // For example, a REG_DWORD of 1 named "A" on the starting key gives "value  4100 4 01000000".
    lines.push_back(L"value " + HexName(relative) + L" " + HexName(valueName) + L" " + std::to_wstring(type) + L" " +
                    Hex(data.data(), bytes));
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    const LSTATUS status = ::RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) throw std::runtime_error("RegEnumKeyExW failed");
    const std::wstring child(name.data(), length);
    HKEY opened = nullptr;
    // A subkey that does not open for reading is still listed and marked unreadable. Its contents
    // are skipped rather than failing the whole export.
    if (::RegOpenKeyExW(key, child.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) {
      lines.push_back(L"key " + HexName(relative + L"\\" + child) + L" <unreadable>");
      continue;
    }
    // Paths grow as parent + "\" + child, so the starting key's children are "\A" and their
    // children "\A\B", both in hex.
    ExportKey(opened, relative + L"\\" + child, view, lines);
    ::RegCloseKey(opened);
  }
}

}  // namespace

std::wstring ExportTree(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return L"<missing>";
  std::vector<std::wstring> lines;
  ExportKey(key, L"", view, lines);
  ::RegCloseKey(key);
  // Sorting hides the enumeration order. Because "key" sorts before "value", every key line comes
  // before every value line.
  std::sort(lines.begin(), lines.end());
  std::wstring text;
  for (const auto& line : lines) text += line + L"\n";
  return text;
}

std::wstring KeyAccessListText(HKEY root, const std::wstring& path, REGSAM view) {
  HKEY key = nullptr;
  // READ_CONTROL is enough access to read the DACL.
  if (::RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | view, &key) != ERROR_SUCCESS) return L"<no key>";
  DWORD size = 0;
  ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> descriptor(size);
  const LSTATUS status = ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
  ::RegCloseKey(key);
  // Failures come back as marker texts, <no key>, <unreadable> or <unconvertible>, rather than as
  // exceptions.
  if (status != ERROR_SUCCESS) return L"<unreadable>";
  LPWSTR text = nullptr;
  if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, &text, nullptr))
    return L"<unconvertible>";
  std::wstring result = text;
  ::LocalFree(text);
  return result;
}

void SetKeyAccessListText(HKEY root, const std::wstring& path, const std::wstring& sddl, REGSAM view, DWORD options) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Malformed SDDL throws before any key is opened.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    throw std::runtime_error("bad SDDL");
  HKEY key = nullptr;
  // options goes straight to RegOpenKeyExW, so REG_OPTION_OPEN_LINK opens the link key itself
  // rather than its target.
  LSTATUS status = ::RegOpenKeyExW(root, path.c_str(), options, WRITE_DAC | view, &key);
  if (status == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    status = ::RegSetKeySecurity(
        key,
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION),
        descriptor);
    ::RegCloseKey(key);
  }
  ::LocalFree(descriptor);
  // status holds either the open failure or the set failure, with its number in the message.
  if (status != ERROR_SUCCESS) throw std::runtime_error("setting the access list failed: " + std::to_string(status));
}

std::wstring KernelName(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  // A key that does not open gives an empty name.
  if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  using TNtQueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto queryKey = reinterpret_cast<TNtQueryKey>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
  std::vector<BYTE> buffer(4096);
  ULONG size = 0;
  const int keyNameInformation = 3;
  queryKey(key, keyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &size);
  ::RegCloseKey(key);
  ULONG length = 0;
  // The reply starts with a ULONG byte length followed by the UTF-16 name without a terminator; a
  // length of 40 gives 20 characters.
  std::memcpy(&length, buffer.data(), sizeof length);
  return std::wstring(reinterpret_cast<const wchar_t*>(buffer.data() + sizeof length), length / sizeof(wchar_t));
}

TRegistryLink::TRegistryLink(HKEY root, const std::wstring& path, const std::wstring& target) {
  // REG_OPTION_CREATE_LINK makes the new key a symbolic link. REG_OPTION_VOLATILE keeps it only in
  // memory, so it does not survive the hive being unloaded.
  if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &FLink, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("the registry link cannot be made");
  ::RegSetValueExW(FLink, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                   static_cast<DWORD>(target.size() * sizeof(wchar_t)));
}

TRegistryLink::~TRegistryLink() {
  // Deleting the link by its name would delete what it leads to.
  using TNtDeleteKey = LONG(WINAPI*)(HANDLE);
  const auto deleteKey = reinterpret_cast<TNtDeleteKey>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
  // NtDeleteKey acts on the open handle, which refers to the link key itself.
  deleteKey(FLink);
  ::RegCloseKey(FLink);
}

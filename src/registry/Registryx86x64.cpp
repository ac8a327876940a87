/*
 * Wraps the Win32 registry calls for opening, enumerating, reading, writing and deleting keys and
 * values. The view of each call is either an override named by the caller or a flag shared by the
 * whole process. Names that hold a NUL are sent through ntdll's native calls with counted names,
 * while all others go through the Reg... calls. TRegistryKey opens by root and path, lists names
 * with buffers that grow on demand, and reports class, write time, kernel name and integrity
 * label. The free Registry... functions each open their key for one call. TRegistryStatus carries
 * a Win32 code, any native status and the call's name, and ThrowIfFailed turns these into
 * ERegistryError.
 */
#include "Registryx86x64.h"

#include "Win64.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <winternl.h>

// The native registry calls, which ntdll has on every supported Windows.
extern "C" {
// Each native call returns an NTSTATUS in a LONG, and zero is success, as the callers below test.
LONG NTAPI NtOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes);
LONG NTAPI NtCreateKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, ULONG titleIndex,
                       UNICODE_STRING* className, ULONG options, ULONG* disposition);
LONG NTAPI NtQueryValueKey(HANDLE key, UNICODE_STRING* name, int informationClass, void* information, ULONG length,
                           ULONG* resultLength);
LONG NTAPI NtSetValueKey(HANDLE key, UNICODE_STRING* name, ULONG titleIndex, ULONG type, void* data, ULONG size);
LONG NTAPI NtDeleteValueKey(HANDLE key, UNICODE_STRING* name);
LONG NTAPI NtDeleteKey(HANDLE key);
LONG NTAPI NtQueryKey(HANDLE key, int informationClass, void* information, ULONG length, ULONG* resultLength);
}

namespace {

// Written by the scan thread between passes, read by every operation.
std::atomic<TRegistryView> RegistryViewFlag{0};

// Indexed by a root's value minus ClassesRoot's value, so the order must follow TRootKey's values
// counting up. RootKeyName and RootKeyFromValue both rest on these seven entries.
constexpr std::array<const wchar_t*, 7> RootKeyNames = {
    L"HKEY_CLASSES_ROOT",     L"HKEY_CURRENT_USER",   L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
    L"HKEY_PERFORMANCE_DATA", L"HKEY_CURRENT_CONFIG", L"HKEY_DYN_DATA",
};

// Only one backslash goes: "\Software" becomes "Software", while "\\Software" keeps one.
std::wstring_view WithoutLeadingBackslash(std::wstring_view path) {
  if (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  return path;
}

// RegDeleteKeyExW names the view of the key to delete.
LSTATUS DeleteSubkey(HKEY parent, const std::wstring& name, TRegistryView view) {
  return ::RegDeleteKeyExW(parent, name.c_str(), view, 0);
}

// Reads one name by index, growing the buffer when the key changed since its
// longest name was asked for. Empty optional, with the system's status, when
// the index cannot be read.
template <typename TEnumerate>
std::optional<std::wstring> ReadIndexedName(DWORD index, DWORD longest, TEnumerate enumerate, LSTATUS& status) {
  // One more than the longest name leaves room for the terminating null, which the enumeration
  // calls count in the buffer size. For example, a longest name of 10 gives an 11-character
  // buffer.
  std::wstring name(static_cast<size_t>(longest) + 1, L'\0');
  for (;;) {
    DWORD length = static_cast<DWORD>(name.size());
    // length goes in as the buffer's size in characters and comes back as the characters written
    // without the null, which the resize keeps.
    status = enumerate(index, name.data(), &length);
    if (status == ERROR_SUCCESS) {
      name.resize(length);
      return name;
    }
    // Registry names are at most 16383 characters and value names 32767.
    if (status != ERROR_MORE_DATA || name.size() > 32768) return std::nullopt;
    // From 11 the buffer goes 22, 44, … 22528, 45056. Once it is past 32768, one more
    // ERROR_MORE_DATA gives up.
    name.resize(name.size() * 2);
  }
}

// Names 0 to count-1 in index order; one that cannot be read is left out,
// and the first such failure's status goes to *failure when asked for.
template <typename TEnumerate>
std::vector<std::wstring> ReadAllNames(DWORD count, DWORD longest, TEnumerate enumerate, LSTATUS* failure = nullptr) {
  std::vector<std::wstring> names;
  names.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    LSTATUS status = ERROR_SUCCESS;
    // Only the first failure is kept. *failure must hold ERROR_SUCCESS to be written at all, so a
    // caller passing in another status gets nothing recorded.
    if (auto name = ReadIndexedName(i, longest, enumerate, status))
      names.push_back(std::move(*name));
    else if (failure != nullptr && *failure == ERROR_SUCCESS)
      *failure = status;
  }
  return names;
}

// Names that hold a NUL: the registry takes them, but every Reg... call
// stops at the first NUL and so names another value or key. The native
// calls take counted names.

constexpr ULONG ObjCaseInsensitive = 0x40, ObjOpenLink = 0x100;
// The native queries report a buffer that is too short with one of these two statuses, while
// giving the size they need in their result length.
constexpr LONG BufferOverflow = static_cast<LONG>(0x80000005), BufferTooSmall = static_cast<LONG>(0xC0000023);

// A wstring_view can carry an embedded NUL, which c_str() on a copy would hand to a Reg... call as
// the end of the name.
bool HoldsNul(std::wstring_view name) { return name.find(L'\0') != std::wstring_view::npos; }

// A counted name holds at most 32767 characters; registry names are shorter.
UNICODE_STRING CountedName(std::wstring_view name) {
  // The limit comes from UNICODE_STRING's USHORT byte lengths: 0x7FFF characters is 65534 bytes,
  // the largest even count that fits.
  if (name.size() > 0x7FFF)
    throw EUserError(L"A registry name of " + std::to_wstring(name.size()) +
                     L" characters is longer than the registry allows.");
  const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  // The counted name points into name's own storage, so the view must outlive every call that uses
  // it. MaximumLength equals Length because no null follows.
  return UNICODE_STRING{bytes, bytes, const_cast<wchar_t*>(name.data())};
}

// NtOpenKey or NtCreateKey of `name` below `parent`.
TRegistryStatus NativeOpen(HKEY parent, std::wstring_view name, REGSAM access, DWORD options, HKEY& opened,
                           const std::wstring_view* className = nullptr, bool isVolatile = false) {
  UNICODE_STRING counted = CountedName(name);
  OBJECT_ATTRIBUTES attributes;
  // The name is resolved relative to parent, which must be a real key handle, as Open arranges.
  // Links are followed unless REG_OPTION_OPEN_LINK asks for OBJ_OPENLINK.
  InitializeObjectAttributes(&attributes, &counted,
                             ObjCaseInsensitive | ((options & REG_OPTION_OPEN_LINK) ? ObjOpenLink : 0), parent, nullptr);
  HANDLE handle = nullptr;
  LONG status = 0;
  // A null className selects an open. A non-null one, even an empty one, selects a create, where
  // an empty class is passed as none.
  if (className == nullptr) {
    status = ::NtOpenKey(&handle, access, &attributes);
  } else {
    UNICODE_STRING countedClass = CountedName(*className);
    ULONG disposition = 0;
    status = ::NtCreateKey(&handle, access, &attributes, 0, className->empty() ? nullptr : &countedClass,
                           isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE, &disposition);
  }
  // opened is null on any failure, so callers may test it as well as the status.
  opened = status == 0 ? static_cast<HKEY>(handle) : nullptr;
  // The native status is kept beside its Win32 code so that ThrowIfFailed can report the code the
  // native call returned.
  return TRegistryStatus(TNtStatus{status}, className == nullptr ? L"NtOpenKey" : L"NtCreateKey");
}

TRegistryStatus NativeQueryValue(HKEY key, std::wstring_view valueName, TRegistryValue& value) {
  UNICODE_STRING counted = CountedName(valueName);
  constexpr int KeyValuePartialInformation = 2;
  // KEY_VALUE_PARTIAL_INFORMATION: title index, type, data length, then the data.
  constexpr size_t Header = 3 * sizeof(ULONG);
  // The first buffer fits short values without asking for the size first. A longer value reports
  // its full size, and the loop retries once with that.
  std::vector<BYTE> buffer(Header + 520);
  for (;;) {
    ULONG size = 0;
    const LONG status = ::NtQueryValueKey(key, &counted, KeyValuePartialInformation, buffer.data(),
                                          static_cast<ULONG>(buffer.size()), &size);
    // The buffer grows only when the reported size is larger. A too-small status without a larger
    // size falls through and is returned as the error, rather than looping forever.
    if ((status == BufferOverflow || status == BufferTooSmall) && size > buffer.size()) {
      buffer.resize(size);
      continue;
    }
    const TRegistryStatus result(TNtStatus{status}, L"NtQueryValueKey");
    if (status != 0) return result;
    ULONG fields[3] = {};
    std::memcpy(fields, buffer.data(), Header);
    // fields[2] is the data length. It must fit in what follows the header, or the assign below
    // would read past the buffer.
    if (fields[2] > buffer.size() - Header)
      throw EUserError(L"The registry said a value holds more data than it gave.");
    value.Type = fields[1];
    value.Data.assign(buffer.begin() + Header, buffer.begin() + static_cast<std::ptrdiff_t>(Header + fields[2]));
    return result;
  }
}

bool WriteValue(TRootKey root, std::wstring_view key, std::wstring_view valueName, DWORD type, const void* data,
                DWORD size, TViewOverride view) {
  // Returns false without raising when the key does not open. Only a failed write to an opened key
  // throws.
  const auto opened = TRegistryKey::Open(root, key, WriteAccess, view);
  if (!opened) return false;
  const TRegistryStatus status = SetValueOf(opened->Handle(), valueName, type, data, size);
  // The error names the value in full, for example HKEY_CURRENT_USER\Software\X\Name.
  status.ThrowIfFailed(FullKeyName(root, key) + L"\\" + std::wstring(valueName));
  return true;
}

// Counts the terminating null: "ab" gives (2 + 1) * 2 = 6 bytes.
DWORD StringByteSize(std::wstring_view text) { return static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)); }

}  // namespace

// FCode holds the Win32 code derived from the native status, so callers comparing against
// ERROR_SUCCESS work for both paths alike.
TRegistryStatus::TRegistryStatus(TNtStatus status, const wchar_t* call) noexcept
    : FCode(static_cast<LSTATUS>(Win32CodeOf(status))), FNtStatus(status.Value), FCall(call) {}

void TRegistryStatus::ThrowIfFailed(const std::wstring& object) const {
  if (FCode == ERROR_SUCCESS) return;
  // A held native status is preferred, so the message carries the code the native call itself
  // returned.
  if (FNtStatus) throw ERegistryError(TNtStatus{*FNtStatus}, FCall, object);
  throw ERegistryError(static_cast<DWORD>(FCode), FCall, object);
}

// Most values fit the first buffer, which saves asking for the size first.
TRegistryStatus QueryValueOf(HKEY key, std::wstring_view valueName, TRegistryValue& value) {
  // RegQueryValueExW takes a null-terminated name, so a name with a NUL must use the counted
  // native query.
  if (HoldsNul(valueName)) return NativeQueryValue(key, valueName, value);
  const std::wstring name(valueName);
  // On ERROR_MORE_DATA the call has set size to what the value needs, and the loop retries with
  // exactly that.
  value.Data.resize(520);
  for (;;) {
    DWORD size = static_cast<DWORD>(value.Data.size());
    const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &value.Type, value.Data.data(), &size);
    if (status == ERROR_MORE_DATA) {
      value.Data.resize(size);
      continue;
    }
    // On failure Data is emptied, so a caller never sees the buffer's leftover bytes as a value.
    value.Data.resize(status == ERROR_SUCCESS ? size : 0);
    return {status, L"RegQueryValueExW"};
  }
}

TRegistryStatus SetValueOf(HKEY key, std::wstring_view valueName, DWORD type, const void* data, DWORD size) {
  // Data and size pass through unchanged. String data must already count its null, as
  // StringByteSize arranges for the writers below.
  if (!HoldsNul(valueName))
    return {::RegSetValueExW(key, std::wstring(valueName).c_str(), 0, type, static_cast<const BYTE*>(data), size),
            L"RegSetValueExW"};
  UNICODE_STRING counted = CountedName(valueName);
  return {TNtStatus{::NtSetValueKey(key, &counted, 0, type, const_cast<void*>(data), size)}, L"NtSetValueKey"};
}

TRegistryStatus DeleteValueOf(HKEY key, std::wstring_view valueName) {
  if (!HoldsNul(valueName)) return {::RegDeleteValueW(key, std::wstring(valueName).c_str()), L"RegDeleteValueW"};
  UNICODE_STRING counted = CountedName(valueName);
  return {TNtStatus{::NtDeleteValueKey(key, &counted)}, L"NtDeleteValueKey"};
}

TRegistryStatus CreateSubkeyOf(HKEY parent, std::wstring_view name, std::wstring_view className, bool isVolatile,
                               REGSAM access, HKEY& created, DWORD options) {
  // A NUL in either name sends both to NtCreateKey. On that path, only the REG_OPTION_OPEN_LINK
  // bit of options has any effect.
  if (HoldsNul(name) || HoldsNul(className))
    return NativeOpen(parent, name, access, options, created, &className, isVolatile);
  // A writable copy, because RegCreateKeyExW takes the class through a non-const pointer. An empty
  // class is passed as none.
  std::wstring ownClass(className);
  return {::RegCreateKeyExW(parent, std::wstring(name).c_str(), 0, ownClass.empty() ? nullptr : ownClass.data(),
                            (isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE) | options, access, nullptr,
                            &created, nullptr),
          L"RegCreateKeyExW"};
}

// For example, HKEY_LOCAL_MACHINE (0x80000002) becomes 0xFFFFFFFF80000002 in a 64-bit process.
HKEY RootKeyHandle(TRootKey root) {
  // The predefined handles are the 32-bit values sign-extended to pointer width.
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<uint32_t>(root))));
}

std::wstring RootKeyName(TRootKey root) {
  // Unsigned subtraction makes any value below ClassesRoot wrap to a huge index, so one comparison
  // rejects values on both sides. Such a root yields an empty name.
  const uint32_t index = static_cast<uint32_t>(root) - static_cast<uint32_t>(TRootKey::ClassesRoot);
  return index < RootKeyNames.size() ? RootKeyNames[index] : std::wstring();
}

// Built in place: a scan names every key it walks.
std::wstring FullKeyName(TRootKey root, std::wstring_view path) {
  // "\Software" and "Software" give the same name. An empty path still gets the separator, as in
  // "HKEY_USERS\".
  path = WithoutLeadingBackslash(path);
  std::wstring name = RootKeyName(root);
  name.reserve(name.size() + 1 + path.size());
  name += L'\\';
  name += path;
  return name;
}

std::optional<TRootKey> RootKeyFromValue(uint32_t value) {
  // Uses the same wrap-around test as RootKeyName, so only the seven values from ClassesRoot
  // upward are accepted.
  if (value - static_cast<uint32_t>(TRootKey::ClassesRoot) < RootKeyNames.size()) return static_cast<TRootKey>(value);
  return std::nullopt;
}

// Relaxed ordering is enough because the flag is a lone value, and no other data is published with
// it.
TRegistryView GetRegistryViewFlag() { return RegistryViewFlag.load(std::memory_order_relaxed); }

// Bits other than the view bits are dropped, so the flag can be ORed into any access mask.
void SetRegistryViewFlag(TRegistryView view) { RegistryViewFlag.store(view & ViewBits, std::memory_order_relaxed); }

// Returns the view this process does not get by default. That is the 64-bit view under WOW64 and
// the 32-bit view for a 64-bit process. A 32-bit process on 32-bit Windows has none.
std::optional<TRegistryView> OtherRegistryView() {
  if (IsWow64Result()) return KEY_WOW64_64KEY;
  if constexpr (sizeof(void*) == 8) return KEY_WOW64_32KEY;
  return std::nullopt;
}

// 64 wins when both bits are set. With neither bit, the process's own bitness is the answer.
int ViewBitness(TRegistryView view) {
  if (view & KEY_WOW64_64KEY) return 64;
  if (view & KEY_WOW64_32KEY) return 32;
  return sizeof(void*) == 8 ? 64 : 32;
}

// An override replaces the shared flag even when it holds 0, and 0 asks for the process's own
// view.
REGSAM WithView(REGSAM access, TViewOverride view) {
  return access | (view ? (*view & ViewBits) : GetRegistryViewFlag());
}

std::optional<TRegistryKey> TRegistryKey::Open(TRootKey root, std::wstring_view path, REGSAM access, TViewOverride view,
                                               LSTATUS* error, DWORD options) {
  path = WithoutLeadingBackslash(path);
  if (HoldsNul(path)) {
    // The part before the name with the NUL opens as usual (right below a
    // root, the root as a handle of its own: the native call takes no
    // predefined handle); the rest, counted, below it.
    const size_t slash = path.substr(0, path.find(L'\0')).rfind(L'\\');
    const bool belowRoot = slash == std::wstring_view::npos;
    LSTATUS status = ERROR_SUCCESS;
    std::optional<TRegistryKey> opened;
    // The parent opens in the same view. *error ends with the parent's status if the parent fails,
    // else with the child's.
    if (const auto parent =
            Open(root, belowRoot ? std::wstring_view() : path.substr(0, slash), KEY_ENUMERATE_SUB_KEYS, view, &status))
      opened = parent->OpenSubkey(belowRoot ? path : path.substr(slash + 1), WithView(access, view), &status, options);
    if (error != nullptr) *error = status;
    return opened;
  }
  HKEY key = nullptr;
  const LSTATUS status =
      ::RegOpenKeyExW(RootKeyHandle(root), std::wstring(path).c_str(), options, WithView(access, view), &key);
  if (error != nullptr) *error = status;
  if (status != ERROR_SUCCESS) return std::nullopt;
  return TRegistryKey(key);
}

std::optional<TRegistryKey> TRegistryKey::OpenSubkey(std::wstring_view name, REGSAM access, LSTATUS* error,
                                                     DWORD options) const {
  HKEY key = nullptr;
  // access is used as given, so callers add any view bits themselves through WithView.
  const LSTATUS status = HoldsNul(name) ? NativeOpen(Handle(), name, access, options, key)
                                        : ::RegOpenKeyExW(Handle(), std::wstring(name).c_str(), options, access, &key);
  if (error != nullptr) *error = status;
  if (status != ERROR_SUCCESS) return std::nullopt;
  return TRegistryKey(key);
}

namespace {

// Reads name `index` of the key's subkeys or values into the buffer.
auto SubkeyEnumerator(HKEY key) {
  // The nulls skip the reserved, class and time outputs. length counts characters and includes the
  // null on input.
  return [key](DWORD index, wchar_t* buffer, DWORD* length) {
    return ::RegEnumKeyExW(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
  };
}

auto ValueEnumerator(HKEY key) {
  return [key](DWORD index, wchar_t* buffer, DWORD* length) {
    return ::RegEnumValueW(key, index, buffer, length, nullptr, nullptr, nullptr, nullptr);
  };
}

}  // namespace

std::optional<TRegistryKey::TNames> TRegistryKey::ReadNames(LSTATUS* failure) const {
  DWORD subkeys = 0, longestSubkey = 0, values = 0, longestValue = 0;
  // One query gives both counts and both longest names, so each list's buffer starts at about the
  // right size.
  const LSTATUS status = ::RegQueryInfoKeyW(Handle(), nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr,
                                            &values, &longestValue, nullptr, nullptr, nullptr);
  if (status != ERROR_SUCCESS) {
    if (failure != nullptr) *failure = status;
    return std::nullopt;
  }
  // Braced initialization runs left to right, so values are read before subkeys, and a failure
  // among the values is the one kept.
  return TNames{ReadAllNames(values, longestValue, ValueEnumerator(Handle()), failure),
                ReadAllNames(subkeys, longestSubkey, SubkeyEnumerator(Handle()), failure)};
}

// Any failure gives empty lists, which look the same as an empty key.
TRegistryKey::TNames TRegistryKey::Names() const { return ReadNames(nullptr).value_or(TNames()); }

TExpected<TRegistryKey::TNames> TRegistryKey::CompleteNames(const std::wstring& shownName) const {
  LSTATUS failure = ERROR_SUCCESS;
  auto names = ReadNames(&failure);
  // Any failure, even one unreadable name, turns the whole result into an error, whereas Names
  // simply leaves such names out. When failure is still ERROR_SUCCESS, ReadNames has returned a
  // value.
  if (failure != ERROR_SUCCESS) return ERegistryError(failure, L"RegEnumKeyExW", shownName);
  return std::move(*names);
}

TRegistryStatus TRegistryKey::QueryValue(std::wstring_view valueName, TRegistryValue& value) const {
  return QueryValueOf(Handle(), valueName, value);
}

std::optional<FILETIME> TRegistryKey::LastWriteTime() const {
  FILETIME time = {};
  if (::RegQueryInfoKeyW(Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &time) != ERROR_SUCCESS)
    return std::nullopt;
  return time;
}

TExpected<TRegistryKey::TFacts> TRegistryKey::Facts(const std::wstring& shownName) const {
  // Class names are short; the system says when the buffer is not.
  TFacts facts;
  // The buffer starts at 256 characters. On ERROR_MORE_DATA it doubles, or grows to the reported
  // length plus one when that is larger. Once it reaches 65536, the error is returned.
  facts.Class.resize(256);
  for (;;) {
    DWORD length = static_cast<DWORD>(facts.Class.size());
    const LSTATUS status = ::RegQueryInfoKeyW(Handle(), facts.Class.data(), &length, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr, &facts.LastWrite);
    if (status == ERROR_MORE_DATA && facts.Class.size() < 65536) {
      facts.Class.resize(std::max<size_t>(facts.Class.size() * 2, length + 1));
      continue;
    }
    if (status != ERROR_SUCCESS) return ERegistryError(status, L"RegQueryInfoKeyW", shownName);
    // length comes back in characters. The min keeps a reported length from reaching past the
    // buffer.
    facts.Class.resize(std::min<size_t>(length, facts.Class.size()));
    while (!facts.Class.empty() && facts.Class.back() == L'\0') facts.Class.pop_back();
    return facts;
  }
}

// No separator is added after an empty path or one ending in a backslash: ("", "A") gives "A", and
// ("X\", "A") gives "X\A".
std::wstring JoinKeyPath(const std::wstring& path, const std::wstring& name) {
  if (path.empty() || path.back() == L'\\') return path + name;
  return path + L"\\" + name;
}

// Asks the native call for the name the system itself uses, such as \REGISTRY\MACHINE\SOFTWARE,
// whatever root or link the key was opened through.
std::optional<std::wstring> TRegistryKey::KernelName() const {
  constexpr int KeyNameInformation = 3;
  // KEY_NAME_INFORMATION: the name's length in bytes, then the name.
  std::vector<BYTE> buffer(512);
  for (;;) {
    ULONG size = 0;
    const LONG status =
        ::NtQueryKey(Handle(), KeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &size);
    // The buffer grows only to just under 1 MiB, so a bogus size cannot demand unbounded memory.
    // Beyond that, or on any other error, the result is empty.
    if ((status == BufferOverflow || status == BufferTooSmall) && size > buffer.size() && size < (1u << 20)) {
      buffer.resize(size);
      continue;
    }
    if (status != 0) return std::nullopt;
    ULONG length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    // The stated length must fit in what follows it. An odd byte count loses its last byte in the
    // division below.
    if (length > buffer.size() - sizeof length) return std::nullopt;
    std::wstring name(length / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), buffer.data() + sizeof length, name.size() * sizeof(wchar_t));
    return name;
  }
}

bool TRegistryKey::HasIntegrityLabel() const {
  DWORD size = 0;
  // The first call, without a buffer, only learns the size and must fail with
  // ERROR_INSUFFICIENT_BUFFER. A size of zero leaves nothing to read.
  if (::RegGetKeySecurity(Handle(), LABEL_SECURITY_INFORMATION, nullptr, &size) != ERROR_INSUFFICIENT_BUFFER ||
      size == 0)
    return false;
  // DWORD elements: a security descriptor's parts are read in place.
  std::vector<DWORD> descriptor((size + sizeof(DWORD) - 1) / sizeof(DWORD));
  if (::RegGetKeySecurity(Handle(), LABEL_SECURITY_INFORMATION, descriptor.data(), &size) != ERROR_SUCCESS)
    return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL sacl = nullptr;
  // A SACL that is absent, or present but null, holds no label.
  if (!::GetSecurityDescriptorSacl(descriptor.data(), &present, &sacl, &defaulted) || !present || sacl == nullptr)
    return false;
  for (DWORD index = 0; index < sacl->AceCount; ++index) {
    void* ace = nullptr;
    // Any mandatory label entry counts, whatever its level or policy.
    if (::GetAce(sacl, index, &ace) && static_cast<const ACE_HEADER*>(ace)->AceType == SYSTEM_MANDATORY_LABEL_ACE_TYPE)
      return true;
  }
  return false;
}

std::vector<std::wstring> TRegistryKey::SubkeyNames() const {
  DWORD count = 0, longest = 0;
  // A failed query gives an empty list. Names that cannot be read are left out without notice.
  if (::RegQueryInfoKeyW(Handle(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
    return {};
  return ReadAllNames(count, longest, SubkeyEnumerator(Handle()));
}

std::vector<std::wstring> TRegistryKey::ValueNames() const {
  DWORD count = 0, longest = 0;
  if (::RegQueryInfoKeyW(Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
    return {};
  return ReadAllNames(count, longest, ValueEnumerator(Handle()));
}

bool RegistryKeyExists(TRootKey root, std::wstring_view key, TViewOverride view) {
  // Only tests whether the key opens with KeyTestAccess. A key that exists but denies that access
  // counts as absent.
  return TRegistryKey::Open(root, key, KeyTestAccess, view).has_value();
}

std::vector<std::wstring> RegistryGetKeyNames(TRootKey root, std::wstring_view key, TViewOverride view) {
  const auto opened = TRegistryKey::Open(root, key, ReadAccess, view);
  return opened ? opened->SubkeyNames() : std::vector<std::wstring>();
}

std::vector<std::wstring> RegistryGetValueNames(TRootKey root, std::wstring_view key, TViewOverride view) {
  const auto opened = TRegistryKey::Open(root, key, ReadAccess, view);
  return opened ? opened->ValueNames() : std::vector<std::wstring>();
}

std::optional<std::wstring> RegistryReadString(TRootKey root, std::wstring_view key, std::wstring_view valueName,
                                               TViewOverride view) {
  // Three outcomes are possible. The result is empty when the key does not open, the value cannot
  // be read, or it is not a string. It is an empty string when the value is missing, and the text
  // otherwise.
  const auto opened = TRegistryKey::Open(root, key, ReadAccess, view);
  if (!opened) return std::nullopt;
  TRegistryValue value;
  const LSTATUS status = QueryValueOf(opened->Handle(), valueName, value);
  if (status == ERROR_FILE_NOT_FOUND) return std::wstring();
  if (status != ERROR_SUCCESS) return std::nullopt;
  return RegistryStringOf(value);
}

std::optional<std::wstring> RegistryStringOf(const TRegistryValue& value) {
  if (value.Type != REG_SZ && value.Type != REG_EXPAND_SZ) return std::nullopt;
  // An odd last byte is no character; the text ends at its first null.
  std::wstring text(value.Data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), value.Data.data(), text.size() * sizeof(wchar_t));
  const size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

bool RegistryValueExists(TRootKey root, std::wstring_view key, std::wstring_view valueName, TViewOverride view) {
  const auto opened = TRegistryKey::Open(root, key, QueryAccess, view);
  // No buffer is passed, so only existence is asked, and a value of any size counts.
  return opened && ::RegQueryValueExW(opened->Handle(), std::wstring(valueName).c_str(), nullptr, nullptr, nullptr,
                                      nullptr) == ERROR_SUCCESS;
}

DWORD RegistryGetValueType(TRootKey root, std::wstring_view key, std::wstring_view valueName, TViewOverride view) {
  const auto opened = TRegistryKey::Open(root, key, QueryAccess, view);
  DWORD type = 0;
  if (!opened || ::RegQueryValueExW(opened->Handle(), std::wstring(valueName).c_str(), nullptr, &type, nullptr,
                                    nullptr) != ERROR_SUCCESS)
    return 0;
  // Types other than these four read as 0, the same as a missing key or value, and the same as
  // REG_NONE itself.
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_DWORD: return type;
    default: return 0;
  }
}

bool RegistryDeleteKey(TRootKey root, std::wstring_view key, TViewOverride view) {
  // The view bits alone, from the override or the shared flag, are used for every open and delete
  // below, so the whole tree stays in one view.
  const TRegistryView viewBits = WithView(0, view);
  auto top = TRegistryKey::Open(root, key, WriteAccess, view);
  if (!top) return false;

  // Depth first, last-numbered subkey first, without recursion so that no
  // tree depth can exhaust the stack. Each level remembers the next index to
  // try, counting down: a subkey that cannot be read, opened or deleted is
  // passed over once instead of being tried forever.
  struct TLevel {
    TRegistryKey Key;
    std::wstring Name;  // relative to the level above
    // The longest subkey name when the level was opened, which is only a starting size for
    // ReadIndexedName, since that grows as needed.
    DWORD Longest;
    DWORD NextIndex;  // one above the index to try next
  };
  // A failed count query leaves count at 0, so that level is deleted without being walked.
  auto makeLevel = [](TRegistryKey&& opened, std::wstring name) {
    DWORD count = 0, longest = 0;
    ::RegQueryInfoKeyW(opened.Handle(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    return TLevel{std::move(opened), std::move(name), longest, count};
  };
  std::vector<TLevel> levels;
  levels.push_back(makeLevel(std::move(*top), std::wstring()));
  // The loop ends when only the top level remains with no index left. The top key is deleted after
  // the loop, with the root as its parent.
  while (levels.size() > 1 || levels.back().NextIndex > 0) {
    TLevel& level = levels.back();
    if (level.NextIndex == 0) {
      const std::wstring name = std::move(level.Name);
      levels.pop_back();  // closes the key before it is deleted
      // A failure is ignored and the walk carries on. The final delete of the top key then fails
      // if anything below it was left.
      DeleteSubkey(levels.back().Key.Handle(), name, viewBits);
      continue;
    }
    // Counting down keeps the lower indexes valid after a child is deleted, because a deletion
    // shifts only the higher indexes.
    const DWORD index = --level.NextIndex;
    const HKEY parent = level.Key.Handle();
    LSTATUS status = ERROR_SUCCESS;
    auto name = ReadIndexedName(index, level.Longest, SubkeyEnumerator(parent), status);
    // An unreadable or unopenable child is skipped, because NextIndex has already moved past it.
    if (!name) continue;
    auto child = level.Key.OpenSubkey(*name, WriteAccess | viewBits);
    if (child) levels.push_back(makeLevel(std::move(*child), std::move(*name)));
  }
  // Closes every handle, the top key's included, before the top key is deleted.
  levels.clear();
  return DeleteSubkey(RootKeyHandle(root), std::wstring(WithoutLeadingBackslash(key)), viewBits) == ERROR_SUCCESS;
}

void RegistryCreateKey(TRootKey root, std::wstring_view key, TViewOverride view) {
  // Without a named view the key is made in the process's own view, whatever the flag says.
  TKeyHandle created;
  // An existing key opens without error, so this also succeeds when the key is already there.
  const LSTATUS status = ::RegCreateKeyExW(
      RootKeyHandle(root), std::wstring(WithoutLeadingBackslash(key)).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
      KEY_ALL_ACCESS | (view ? (*view & ViewBits) : 0), nullptr, created.Put(), nullptr);
  if (status != ERROR_SUCCESS) throw ERegistryError(status, L"RegCreateKeyExW", FullKeyName(root, key));
}

LSTATUS RegistryDeleteValue(TRootKey root, std::wstring_view key, std::wstring_view valueName, TViewOverride view) {
  LSTATUS status = ERROR_SUCCESS;
  // Needs only KEY_SET_VALUE. When the key does not open, the open's status is returned instead.
  const auto opened = TRegistryKey::Open(root, key, KEY_SET_VALUE, view, &status);
  return opened ? DeleteValueOf(opened->Handle(), valueName) : status;
}

TRegistryStatus DeleteKeyItself(HKEY key) {
  // The system refuses a key with subkeys (access denied), as RegDeleteKeyExW does.
  return {TNtStatus{::NtDeleteKey(key)}, L"NtDeleteKey"};
}

bool RegistryWriteBinary(TRootKey root, std::wstring_view key, std::wstring_view valueName, std::span<const BYTE> bytes,
                         TViewOverride view) {
  // REG_BINARY stores the bytes as given, with no terminator added.
  return WriteValue(root, key, valueName, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()), view);
}

bool RegistryWriteString(TRootKey root, std::wstring_view key, std::wstring_view valueName, std::wstring_view text,
                         TViewOverride view) {
  const std::wstring data(text);
  // The copy gives the text a terminating null, which StringByteSize counts.
  return WriteValue(root, key, valueName, REG_SZ, data.c_str(), StringByteSize(data), view);
}

bool RegistryWriteExpandString(TRootKey root, std::wstring_view key, std::wstring_view valueName,
                               std::wstring_view text, TViewOverride view) {
  const std::wstring data(text);
  return WriteValue(root, key, valueName, REG_EXPAND_SZ, data.c_str(), StringByteSize(data), view);
}

bool RegistryWriteInteger(TRootKey root, std::wstring_view key, std::wstring_view valueName, int32_t number,
                          TViewOverride view) {
  // The signed number's four bytes are stored as they lie in memory, so -1 reads back through
  // RegistryValueText as 4294967295.
  return WriteValue(root, key, valueName, REG_DWORD, &number, sizeof number, view);
}

std::optional<TRegistryValue> RegistryReadValue(TRootKey root, std::wstring_view key, std::wstring_view valueName,
                                                TViewOverride view) {
  const auto opened = TRegistryKey::Open(root, key, ReadAccess, view);
  TRegistryValue value;
  // A failed open and a failed query both give an empty optional and are not told apart.
  if (!opened || QueryValueOf(opened->Handle(), valueName, value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

bool CanChangeKeySecurity(TRootKey root, std::wstring_view key, TViewOverride view) {
  // Only opens the key with both rights to learn whether they are granted. Nothing is changed.
  return TRegistryKey::Open(root, key, READ_CONTROL | WRITE_DAC, view).has_value();
}

std::wstring RegistryTypeName(DWORD type) {
  // Indexed by the kind's number.
  static constexpr const wchar_t* names[] = {L"REG_NONE",
                                             L"REG_SZ",
                                             L"REG_EXPAND_SZ",
                                             L"REG_BINARY",
                                             L"REG_DWORD",
                                             L"REG_DWORD_BIG_ENDIAN",
                                             L"REG_LINK",
                                             L"REG_MULTI_SZ",
                                             L"REG_RESOURCE_LIST",
                                             L"REG_FULL_RESOURCE_DESCRIPTOR",
                                             L"REG_RESOURCE_REQUIREMENTS_LIST",
                                             L"REG_QWORD"};
  // For example, 4 gives REG_DWORD, and 0x20 gives REG_0x00000020.
  if (type < std::size(names)) return names[type];
  wchar_t hex[16];
  // 16 characters hold "REG_0x", eight hex digits and the null.
  std::swprintf(hex, std::size(hex), L"REG_0x%08X", static_cast<unsigned>(type));
  return hex;
}

std::wstring RegistryValueText(const TRegistryValue& value) {
  // REG_BINARY data is shown as UTF-16 text, like the two string kinds.
  if (value.Type == REG_SZ || value.Type == REG_EXPAND_SZ || value.Type == REG_BINARY) {
    std::wstring text(value.Data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value.Data.data(), text.size() * sizeof(wchar_t));
    // Only a terminating null goes; data stored without one keeps its last character.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
  }
  // A DWORD or QWORD of the wrong size falls through to the hex dump below, as every other kind
  // does.
  if (value.Type == REG_DWORD && value.Data.size() == sizeof(DWORD)) {
    DWORD number = 0;
    std::memcpy(&number, value.Data.data(), sizeof number);
    return std::to_wstring(number);
  }
  if (value.Type == REG_QWORD && value.Data.size() == sizeof(uint64_t)) {
    uint64_t number = 0;
    std::memcpy(&number, value.Data.data(), sizeof number);
    return std::to_wstring(number);
  }
  static constexpr wchar_t digits[] = L"0123456789ABCDEF";
  std::wstring bytes;
  // For example, the bytes 0x0A and 0xFF give "0A FF".
  for (const BYTE byte : value.Data) {
    if (!bytes.empty()) bytes += L' ';
    bytes += digits[byte >> 4];
    bytes += digits[byte & 0x0F];
  }
  return bytes;
}

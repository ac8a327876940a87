#pragma once
// The registry access layer. Each operation opens its key, does one thing and
// closes it again; nothing is cached. The view an operation sees is the
// process-wide registry view flag, unless the caller names a view of its own
// (a repair acting in the view its finding came from).
//
// How each operation fails is told by what it returns:
// - an empty optional, an empty list or false: "not found" and "not allowed"
//   are normal results for the readers (a key that cannot be opened reads as
//   an empty key);
// - TRegistryStatus (or LSTATUS): the system's code, for a caller that acts on
//   it (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED), and the call that gave it;
// - TExpected: a read for a backup, which must hold everything or say why not;
// - nothing: key creation, and a write to a key that opened, raise
//   ERegistryError; a name longer than the registry allows raises EUserError.
#include "common/Expected.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"
#include "common/WinApi.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The predefined root keys, by their 32-bit values (as stored in backups).
enum class TRootKey : uint32_t {
  ClassesRoot = 0x80000000,
  CurrentUser = 0x80000001,
  LocalMachine = 0x80000002,
  Users = 0x80000003,
  PerformanceData = 0x80000004,
  CurrentConfig = 0x80000005,
  DynData = 0x80000006,
};

HKEY RootKeyHandle(TRootKey root);
// "HKEY_LOCAL_MACHINE" and so on; not localized.
std::wstring RootKeyName(TRootKey root);
// "HKEY_LOCAL_MACHINE\\<path>", a leading backslash of the path dropped.
std::wstring FullKeyName(TRootKey root, std::wstring_view path);
// The root of a stored 32-bit identifier, if it names one.
std::optional<TRootKey> RootKeyFromValue(uint32_t value);

// A registry view: 0 (the process's own), KEY_WOW64_64KEY or KEY_WOW64_32KEY.
using TRegistryView = REGSAM;
// An explicit view for one operation; empty means the process-wide flag.
using TViewOverride = std::optional<TRegistryView>;

constexpr REGSAM ReadAccess = 0x20019;   // KEY_READ
constexpr REGSAM QueryAccess = 0x00001;  // KEY_QUERY_VALUE
constexpr REGSAM WriteAccess = 0x2001F;  // KEY_READ | KEY_WRITE
// STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS
constexpr REGSAM KeyTestAccess = 0x20009;
constexpr REGSAM ViewBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// The process-wide view flag. Only the scan manager changes it, between passes.
TRegistryView GetRegistryViewFlag();
void SetRegistryViewFlag(TRegistryView view);

// The view this process does not see by default: the 64-bit one for a 32-bit
// process under WOW64, the 32-bit one for a 64-bit process; none on 32-bit Windows.
std::optional<TRegistryView> OtherRegistryView();
// 32 or 64: the registry a view flag shows this process.
int ViewBitness(TRegistryView view);

class ERegistryError : public EWin32Error {
public:
  using EWin32Error::EWin32Error;
};

// A value's type and raw data exactly as the registry holds them.
struct TRegistryValue {
  DWORD Type = REG_NONE;
  std::vector<BYTE> Data;
  bool operator==(const TRegistryValue&) const = default;
};

// A value's data as text: string, expandable-string and binary data as
// UTF-16 text up to a final null; any other kind in a readable form (a
// number's decimal digits, else its bytes in hex), so that an odd value is
// shown instead of stopping whoever reads it.
std::wstring RegistryValueText(const TRegistryValue& value);
// "REG_SZ", "REG_DWORD" and the other kinds' names; "REG_0x<hex>" for a kind
// the system does not define.
std::wstring RegistryTypeName(DWORD type);

// Value and key names may hold any UTF-16, NUL included: a name with a NUL
// goes through the system's native calls, which take counted names, so that
// it never stands for the shorter name before its NUL.

// What one registry call gave: the Win32 code callers compare (for a native
// call, the one the system gives for its NTSTATUS, which is kept too) and
// which call it was, so that a failure raised from it blames the call that ran.
class TRegistryStatus {
public:
  TRegistryStatus(LSTATUS code, const wchar_t* call) noexcept : FCode(code), FCall(call) {}
  TRegistryStatus(TNtStatus status, const wchar_t* call) noexcept;
  operator LSTATUS() const noexcept { return FCode; }
  const wchar_t* Call() const noexcept { return FCall; }
  // Raises ERegistryError naming the call and the object, unless the call succeeded.
  void ThrowIfFailed(const std::wstring& object) const;

private:
  LSTATUS FCode;
  std::optional<LONG> FNtStatus;
  const wchar_t* FCall;
};

// A value's type and raw data; the system's status otherwise
// (ERROR_FILE_NOT_FOUND when there is no such value).
TRegistryStatus QueryValueOf(HKEY key, std::wstring_view valueName, TRegistryValue& value);
TRegistryStatus SetValueOf(HKEY key, std::wstring_view valueName, DWORD type, const void* data, DWORD size);
TRegistryStatus DeleteValueOf(HKEY key, std::wstring_view valueName);
// Makes the subkey with the class (or opens it when it is there; it keeps
// its class then), volatile when asked. Options: 0, or REG_OPTION_OPEN_LINK
// for a registry link that is there to be opened as itself.
TRegistryStatus CreateSubkeyOf(HKEY parent, std::wstring_view name, std::wstring_view className, bool isVolatile,
                               REGSAM access, HKEY& created, DWORD options = 0);
// Deletes the open key itself, which needs DELETE access, when it has no
// subkeys (the system refuses one with subkeys: ERROR_ACCESS_DENIED).
TRegistryStatus DeleteKeyItself(HKEY key);

// An open key. Move-only; closes on destruction.
class TRegistryKey {
public:
  // Opens (root, path) with the mask and view bits; empty when it does not
  // open, with the reason in *error when asked for. Options: 0, or
  // REG_OPTION_OPEN_LINK for a registry link itself rather than its target.
  static std::optional<TRegistryKey> Open(TRootKey root, std::wstring_view path, REGSAM access, TViewOverride view = {},
                                          LSTATUS* error = nullptr, DWORD options = 0);

  HKEY Handle() const noexcept { return FKey.Get(); }
  // Opens a subkey with exactly the given access (view bits included by the caller).
  std::optional<TRegistryKey> OpenSubkey(std::wstring_view name, REGSAM access, LSTATUS* error = nullptr,
                                         DWORD options = 0) const;
  std::vector<std::wstring> SubkeyNames() const;
  // The default value, when set, is listed as the empty name.
  std::vector<std::wstring> ValueNames() const;
  // Both lists from one look at the key's counts.
  struct TNames {
    std::vector<std::wstring> Values;
    std::vector<std::wstring> Subkeys;
  };
  TNames Names() const;
  // Both lists, or the failure when any name cannot be read, blaming
  // `shownName`: for a backup that must hold everything.
  TExpected<TNames> CompleteNames(const std::wstring& shownName) const;
  // The value's type and raw data; the system's status otherwise
  // (ERROR_FILE_NOT_FOUND when there is no such value).
  TRegistryStatus QueryValue(std::wstring_view valueName, TRegistryValue& value) const;
  // When the key or one of its values was last changed; empty when it cannot be asked.
  std::optional<FILETIME> LastWriteTime() const;
  struct TFacts {
    // The class name the key was made with, without the terminating nulls a
    // loaded hive may report.
    std::wstring Class;
    FILETIME LastWrite = {};
  };
  // Both in one call, or the failure, blaming `shownName`.
  TExpected<TFacts> Facts(const std::wstring& shownName) const;
  // The name the system knows the key by (\REGISTRY\USER\S-1-5-...\Software\X),
  // the same for HKEY_CURRENT_USER and HKEY_USERS\<SID> and for a key both
  // views share; empty where the system cannot tell.
  std::optional<std::wstring> KernelName() const;
  // Whether the key carries a mandatory integrity label (AppDataLow's low
  // label lets sandboxed programs write there). Read with
  // LABEL_SECURITY_INFORMATION, which needs no privilege; false when the
  // key's security cannot be read.
  bool HasIntegrityLabel() const;

private:
  explicit TRegistryKey(HKEY key) : FKey(key) {}
  // Both lists; a name that cannot be read is left out and clears *complete.
  std::optional<TNames> ReadNames(LSTATUS* failure) const;
  TKeyHandle FKey;
};

// The key path joined with a subkey name by one backslash.
std::wstring JoinKeyPath(const std::wstring& path, const std::wstring& name);

// The access mask combined with the view bits in effect for one operation.
REGSAM WithView(REGSAM access, TViewOverride view);

bool RegistryKeyExists(TRootKey root, std::wstring_view key, TViewOverride view = {});
std::vector<std::wstring> RegistryGetKeyNames(TRootKey root, std::wstring_view key, TViewOverride view = {});
std::vector<std::wstring> RegistryGetValueNames(TRootKey root, std::wstring_view key, TViewOverride view = {});
// A missing or empty value gives an empty text; a REG_SZ or REG_EXPAND_SZ
// value its unexpanded text up to the first null. Empty optional when the key
// does not open, the value has another type or cannot be read.
std::optional<std::wstring> RegistryReadString(TRootKey root, std::wstring_view key, std::wstring_view valueName,
                                               TViewOverride view = {});
// A REG_SZ or REG_EXPAND_SZ value's text up to the first null; empty for any other type.
std::optional<std::wstring> RegistryStringOf(const TRegistryValue& value);
bool RegistryValueExists(TRootKey root, std::wstring_view key, std::wstring_view valueName, TViewOverride view = {});
// REG_SZ, REG_EXPAND_SZ, REG_BINARY or REG_DWORD; 0 for any other type and
// when the value cannot be queried.
DWORD RegistryGetValueType(TRootKey root, std::wstring_view key, std::wstring_view valueName, TViewOverride view = {});
// Deletes the key with everything below it. False when the key itself was
// not deleted (missing, or not allowed); what could be deleted below it is gone.
bool RegistryDeleteKey(TRootKey root, std::wstring_view key, TViewOverride view = {});
// Creates the key with its missing parents, in the default view unless a view is named.
void RegistryCreateKey(TRootKey root, std::wstring_view key, TViewOverride view = {});
// Deletes one value; the system's status, for a repair that must say why.
LSTATUS RegistryDeleteValue(TRootKey root, std::wstring_view key, std::wstring_view valueName, TViewOverride view = {});
// The writes do nothing and return false when the key does not open; a
// failing write raises ERegistryError.
bool RegistryWriteBinary(TRootKey root, std::wstring_view key, std::wstring_view valueName, std::span<const BYTE> bytes,
                         TViewOverride view = {});
bool RegistryWriteString(TRootKey root, std::wstring_view key, std::wstring_view valueName, std::wstring_view text,
                         TViewOverride view = {});
bool RegistryWriteExpandString(TRootKey root, std::wstring_view key, std::wstring_view valueName,
                               std::wstring_view text, TViewOverride view = {});
bool RegistryWriteInteger(TRootKey root, std::wstring_view key, std::wstring_view valueName, int32_t number,
                          TViewOverride view = {});
// Empty when the key does not open or the value cannot be read.
std::optional<TRegistryValue> RegistryReadValue(TRootKey root, std::wstring_view key, std::wstring_view valueName,
                                                TViewOverride view = {});

// Whether the current user may read and change the key's access list.
bool CanChangeKeySecurity(TRootKey root, std::wstring_view key, TViewOverride view = {});

/*
 * Implements the finding of a registry string value with wrong data, and the record that lets its
 * old value come back. SaveBackup reads the value, writes a record holding its exact type and
 * bytes together with what the repair will write, and proves that the record reads back as the
 * value; FRecorded then holds that value. Fix overwrites the value only while it still equals
 * FRecorded, writing ExpectedValue and reading it back. RestoreRecord reads the record through
 * ReadRecordedValue, the same reader WriteRecord uses for its proof, so a record that passed the
 * proof is written back byte for byte.
 */
#include "RegStrDataProduct.h"

#include "KeyTreeBackup.h"
#include "KeyOpening.h"
#include "registry/KeyInPlace.h"
#include "common/TextCodec.h"
#include "core/LanguageManager.h"

namespace {

// Written as each record's "Type" and checked by ReadRecordedValue, so records of other repairs
// are refused.
constexpr wchar_t TypeName[] = L"TRegStrDataProduct";

// Only these two types have their data shown as text; any other is shown as the finder's text or
// as hex.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The text's UTF-16 bytes with its terminating null, as a string value is stored: "ab" gives the
// six bytes 61 00 62 00 00 00.
std::vector<BYTE> StringBytes(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return std::vector<BYTE>(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

// A string value's text up to its first null.
std::wstring StringText(const TRegistryValue& value) {
  // Decodes little-endian byte pairs; an odd last byte is dropped by the division, so 5 bytes give
  // 2 characters.
  std::wstring text(value.Data.size() / sizeof(wchar_t), L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(value.Data[2 * i] | (value.Data[2 * i + 1] << 8));
  // With no null, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find(L'\0'));
}

bool IsVariableName(std::wstring_view name) {
  // Refuses an empty name (as between the two signs of "%%") and names that start with a digit or
  // '*', which the shell uses for %1 and %*.
  if (name.empty() || (name.front() >= L'0' && name.front() <= L'9') || name.front() == L'*') return false;
  for (wchar_t c : name)
    if (c < L' ' || c == L' ' || c == L'"' || c == L'=') return false;
  return true;
}

std::wstring ValueText(TRootKey root, const std::wstring& key, const std::wstring& name) {
  return L"The value \"" + name + L"\" of " + RootKeyName(root) + L"\\" + key;
}

// The value now; ERROR_FILE_NOT_FOUND when it or its key is gone.
LSTATUS ReadValue(TRootKey root, const std::wstring& key, const std::wstring& name, TRegistryValue& value) {
  // OpenKeyInPlace leaves its failure in status, which is returned when the key cannot be opened.
  LSTATUS status = ERROR_SUCCESS;
  const auto opened = OpenKeyInPlace(root, key, ReadAccess, ProcessOwnView, &status);
  return opened ? opened->QueryValue(name, value) : status;
}

LSTATUS WriteValueOnce(TRootKey root, const std::wstring& key, const std::wstring& name, const TRegistryValue& value) {
  LSTATUS status = ERROR_SUCCESS;
  const auto opened = OpenKeyInPlace(root, key, WriteAccess, ProcessOwnView, &status);
  return opened
             ? SetValueOf(opened->Handle(), name, value.Type, value.Data.data(), static_cast<DWORD>(value.Data.size()))
             : status;
}

// Writes the value and reads it back; a key whose list refuses the write is
// opened to everyone for both and gets its own list back, whatever happens.
// Empty when the value reads back as written, else why not.
std::wstring WriteValueAndReadBack(TAccessListJournal& journal, TRootKey root, const std::wstring& key,
                                   const std::wstring& name, const TRegistryValue& value) {
  // Only access denied leads to opening the key's list; any other failure is reported as it is.
  LSTATUS status = WriteValueOnce(root, key, name, value);
  // Declared outside the if so that the opening lasts through the read back below and ends with
  // the function.
  std::optional<TKeyOpenedToEveryone> opening;
  if (status == ERROR_ACCESS_DENIED) {
    opening.emplace(journal, root, key, ProcessOwnView);
    if (!opening->Opened()) return L"its key refuses the change and its access list cannot be opened";
    status = WriteValueOnce(root, key, name, value);
  }
  if (status != ERROR_SUCCESS) return L"it cannot be written: " + SystemErrorText(status);
  TRegistryValue written;
  status = ReadValue(root, key, name, written);
  if (status != ERROR_SUCCESS) return L"it cannot be read back: " + SystemErrorText(status);
  // A write that reports success is still refused when what reads back differs.
  if (written != value) return L"it does not read back as written";
  return {};
}

// A value together with its place (root, key path and name), as a record stores it and a restore
// writes it.
struct TRecordedValue {
  TRootKey Root;
  std::wstring Key;
  std::wstring Name;
  TRegistryValue Value;
};

// The value a record holds, as a restore writes it; raises ERestoreError
// when the record is not whole.
TRecordedValue ReadRecordedValue(const TBackupsManager& manager, int32_t index) {
  if (manager.ReadRecordString(index, L"Type") != TypeName)
    throw RestoreRefusal(manager, index, L"it was not written by a registry value repair");
  const auto root = ReadRecordRootKey(manager, index);
  if (!root) throw RestoreRefusal(manager, index, L"it names no root key that a repair writes");
  TRecordedValue recorded{*root, manager.ReadRecordExactString(index, L"Key"), {}, {}};
  if (recorded.Key.empty()) throw RestoreRefusal(manager, index, L"it names no key");
  // Presence is checked, not emptiness, since an empty name is the key's default value.
  if (!manager.HasRecordKey(index, L"Value")) throw RestoreRefusal(manager, index, L"it names no value");
  recorded.Name = manager.ReadRecordExactString(index, L"Value");
  const bool typed = manager.HasRecordKey(index, L"DataType");
  const auto type = static_cast<DWORD>(manager.ReadRecordInteger(index, L"DataType"));
  // "RawData" wins over "Data": it holds the exact bytes, and hex that fails to parse or lacks
  // "DataType" refuses the whole record.
  if (manager.HasRecordKey(index, L"RawData")) {
    auto bytes = ParseHex(manager.ReadRecordString(index, L"RawData"));
    if (!typed || !bytes) throw RestoreRefusal(manager, index, L"its raw data is damaged or has no type");
    recorded.Value = {type, std::move(*bytes)};
    return recorded;
  }
  // Older records hold the text alone, which went back as REG_SZ.
  if (typed && !IsStringType(type)) throw RestoreRefusal(manager, index, L"it holds no data of its type");
  recorded.Value = {typed ? type : REG_SZ, StringBytes(manager.ReadRecordExactString(index, L"Data"))};
  return recorded;
}

// Writes a record of `value`, which a repair replaces by `repaired`, and
// proves that it reads back as the value; raises EUserError when it does not.
void WriteRecord(TBackupsManager& manager, const TRecordedValue& value, const std::wstring& description,
                 const std::wstring& shownData, const TRegistryValue& repaired) {
  // The record is added before it is proved, and taken out again on any mismatch, so a failed
  // backup leaves no record.
  const int32_t index = manager.AddRecord(TypeName, description);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(value.Root));
  manager.SetRecordExactString(L"Key", value.Key);
  manager.SetRecordExactString(L"Value", value.Name);
  // "Data" is only for readers of the record; a restore writes "RawData" with "DataType".
  manager.SetRecordExactString(L"Data", shownData);
  manager.SetRecordInteger(L"DataType", static_cast<int32_t>(value.Value.Type));
  manager.SetRecordString(L"RawData", HexText(value.Value.Data));
  // What the repair writes is recorded as well, so a restore can tell the repair's own data from a
  // later change.
  manager.SetRecordInteger(L"RepairedType", static_cast<int32_t>(repaired.Type));
  manager.SetRecordString(L"RepairedRawData", HexText(repaired.Data));
  // Read as a restore reads it: what Fix overwrites must come back exactly.
  std::wstring differs;
  try {
    const TRecordedValue recorded = ReadRecordedValue(manager, index);
    if (recorded.Root != value.Root || recorded.Key != value.Key || recorded.Name != value.Name ||
        recorded.Value != value.Value)
      differs = L"its record does not read back as the value";
  } catch (const EUserError& error) {
    // A record that cannot be read back is no backup.
    differs = L"its record does not read back: " + error.Message();
  }
  if (!differs.empty()) {
    manager.RemoveRecord(index);
    throw EUserError(ValueText(value.Root, value.Key, value.Name) + L" cannot be backed up: " + differs);
  }
}

}  // namespace

bool HoldsEnvironmentReference(const std::wstring& text) {
  // For "%1 %SystemRoot%" the first pair holds "1 ", which is refused, so the search goes on from
  // the second '%' and finds "SystemRoot", giving true.
  size_t open = text.find(L'%');
  while (open != std::wstring::npos) {
    const size_t close = text.find(L'%', open + 1);
    // An unpaired '%', as in "100% done", ends the search with false.
    if (close == std::wstring::npos) return false;
    if (IsVariableName(std::wstring_view(text).substr(open + 1, close - open - 1))) return true;
    // Not a name: the closing '%' may open the next pair.
    open = close;
  }
  return false;
}

TRegStrDataProduct::TRegStrDataProduct(TRootKey rootKey, std::wstring key, std::wstring valueName,
                                       std::wstring currentData, std::wstring expectedData)
    : TRegistryCheck(rootKey, std::move(key)),
      ValueName(std::move(valueName)),
      CurrentData(std::move(currentData)),
      ExpectedData(std::move(expectedData)) {}

std::wstring TRegStrDataProduct::GetDescription() const {
  const TLanguageManager& texts = LangManager();
  return FormatText(L"%s %s = \"%s\" %s %s",
                    {texts.Text(TTextId::InvalidData), ValueName, CurrentData, texts.Text(TTextId::AtKey), KeyName()});
}

std::wstring TRegStrDataProduct::GetReason() const {
  return LangManager().Format(TTextId::ExpectedDataReason, {ExpectedData});
}

std::wstring TRegStrDataProduct::GetTypeName() const { return LangManager().Text(TTextId::RegistryStrData); }

TFindingFields TRegStrDataProduct::Fields() const {
  return {"data", "key", "value", KeyName(), ValueName, std::nullopt, std::nullopt, ExpectedData};
}

// "%SystemRoot%\x.exe" gives REG_EXPAND_SZ and "x.exe %1" gives REG_SZ, both with the text's bytes
// and their null.
TRegistryValue TRegStrDataProduct::ExpectedValue() const {
  return {HoldsEnvironmentReference(ExpectedData) ? static_cast<DWORD>(REG_EXPAND_SZ) : static_cast<DWORD>(REG_SZ),
          StringBytes(ExpectedData)};
}

bool TRegStrDataProduct::SaveBackup(TBackupsManager& manager) {
  // Reset first so that Fix refuses when this backup fails or is skipped.
  FRecorded.reset();
  TRegistryValue now;
  const LSTATUS status = ReadValue(RootKey, Key, ValueName, now);
  // A value that is gone or already right needs no backup; Fix returns done for both without using
  // FRecorded.
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && now == ExpectedValue())) return false;
  const std::wstring shown = ValueText(RootKey, Key, ValueName);
  if (status != ERROR_SUCCESS)
    throw EUserError(shown + L" cannot be backed up: it cannot be read: " + SystemErrorText(status), status);
  WriteRecord(manager, {RootKey, Key, ValueName, now}, GetDescription(),
              IsStringType(now.Type) ? StringText(now) : CurrentData, ExpectedValue());
  // Set only after WriteRecord has proved the record, since it throws otherwise.
  FRecorded = std::move(now);
  return true;
}

TExpected<void> TRegStrDataProduct::Fix(TAccessListJournal& journal) {
  const std::wstring shown = ValueText(RootKey, Key, ValueName);
  TRegistryValue now;
  const LSTATUS status = ReadValue(RootKey, Key, ValueName, now);
  // A value that went after the scan needs no repair, like a vanished key or file.
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS)
    return EUserError(shown + L" was left as it is: it cannot be read: " + SystemErrorText(status), status);
  const TRegistryValue expected = ExpectedValue();
  if (now == expected) return {};
  if (!FRecorded) return EUserError(shown + L" was left as it is: no backup of it was made.");
  // A change made between backup and repair is never overwritten, because the record holds only
  // the older value.
  if (now != *FRecorded) return EUserError(shown + L" was left as it is: it changed since its backup.");
  const std::wstring failure = WriteValueAndReadBack(journal, RootKey, Key, ValueName, expected);
  if (failure.empty()) return {};
  return EUserError(shown + L" was not repaired: " + failure);
}

void TRegStrDataProduct::RestoreRecord(TBackupsManager& manager, int32_t index, bool replace) {
  RunRecordRestore(manager, index, [&] {
    const TRecordedValue recorded = ReadRecordedValue(manager, index);
    TRegistryValue now;
    const LSTATUS status = ReadValue(recorded.Root, recorded.Key, recorded.Name, now);
    // Access denied is let through: the write below opens the key's list itself. A value or key
    // that is gone is let through too, to be made again.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && status != ERROR_ACCESS_DENIED)
      throw RestoreRefusal(
          manager, index,
          ValueText(recorded.Root, recorded.Key, recorded.Name) + L" cannot be read: " + SystemErrorText(status));
    // What the repair wrote may be overwritten; anything else is newer than the repair. Older
    // records do not say what the repair wrote.
    const auto repairedType = manager.HasRecordKey(index, L"RepairedType")
                                  ? ParseHex(manager.ReadRecordString(index, L"RepairedRawData"))
                                  : std::nullopt;
    // True only when the value exists and differs from the record, and the record also names what
    // the repair wrote, which differs as well.
    const bool other =
        status == ERROR_SUCCESS && now != recorded.Value && repairedType &&
        now != TRegistryValue{static_cast<DWORD>(manager.ReadRecordInteger(index, L"RepairedType")), *repairedType};
    if (other) {
      const std::wstring shown = ValueText(recorded.Root, recorded.Key, recorded.Name);
      if (!replace) throw ExistsAgainRefusal(manager, index, shown);
      // The current data is shown as text for a string and as hex otherwise; the expected data is
      // empty because this object only describes the new record.
      const TRegStrDataProduct current(recorded.Root, recorded.Key, recorded.Name,
                                       IsStringType(now.Type) ? StringText(now) : HexText(now.Data), {});
      // The new record's repaired value is the old record's value, since that is what this restore
      // writes over it.
      WriteRecord(manager, {recorded.Root, recorded.Key, recorded.Name, now}, current.GetDescription(),
                  current.CurrentData, recorded.Value);
      // Saved before the write below changes the value.
      manager.Save();
    }
    // Nothing is written when the value already holds the record's data.
    if (status != ERROR_SUCCESS || now != recorded.Value) {
      // A key that is gone is made again, so that the write below has somewhere to go.
      if (RegistryKeyGone(recorded.Root, recorded.Key, ProcessOwnView))
        CreateKeyInPlace(recorded.Root, recorded.Key, KEY_QUERY_VALUE, ProcessOwnView);
      const std::wstring failure =
          WriteValueAndReadBack(manager.Journal(), recorded.Root, recorded.Key, recorded.Name, recorded.Value);
      if (!failure.empty())
        throw RestoreRefusal(manager, index, ValueText(recorded.Root, recorded.Key, recorded.Name) + L": " + failure);
    }
  });
  // Reached only when RunRecordRestore returns normally.
  manager.RemoveRecord(index);
}

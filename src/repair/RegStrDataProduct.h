#pragma once
// A registry value whose data is not what Windows needs there: a bent open
// command, a replaced logon program. Fix writes the expected text back.
//
// The expected text is written as REG_EXPAND_SZ when it holds an
// environment reference (%SystemRoot%): as REG_SZ the reference would stay
// unexpanded and the command broken. Otherwise as REG_SZ.
//
// The record: "Type" "TRegStrDataProduct", "Desc", "RootKey", "Key",
// "Value" and "Data" (each path, name and text with its "Exact" twin;
// "Data" is the old text for other readers: for a value that was no string,
// the text the finder showed), then what puts the old value back exactly:
// "DataType", its type as a decimal number, and "RawData", its bytes as they
// were, two upper-case hexadecimal digits a byte. A restore writes "RawData"
// with "DataType"; a record without them (an older one) writes "Data" as
// REG_SZ. "RepairedType" and "RepairedRawData" hold what the repair wrote
// in its place: a restore overwrites that, and refuses to overwrite anything
// else unless asked to replace it (then a record of it is written first).
#include "RegistryCheck.h"

#include <optional>

class TRegStrDataProduct : public TRegistryCheck {
public:
  TRegStrDataProduct(TRootKey rootKey, std::wstring key, std::wstring valueName, std::wstring currentData,
                     std::wstring expectedData);

  // Done when the value holds the expected text afterwards (read back). A
  // value that is gone is left so.
  TExpected<void> Fix(TAccessListJournal& journal) override;
  // Records the value as it is now and proves the record reads back as the
  // value. False when the value is gone or already holds the expected text.
  // Raises EUserError when the value cannot be read.
  bool SaveBackup(TBackupsManager& manager) override;
  // Writes the record's value back, reads it back and removes the record;
  // raises ERestoreError, keeping the record, when it cannot, and
  // EExistsAgain when the value holds neither the record's data nor what the
  // repair wrote, unless `replace`.
  static void RestoreRecord(TBackupsManager& manager, int32_t index, bool replace = false);

  // Invalid data of <name> = "<current data>" at key <root>\<key>.
  std::wstring GetDescription() const override;
  // The data it should hold.
  std::wstring GetReason() const override;
  bool CheckedAtFirst() const override { return true; }
  std::wstring WholeKeyRemoved() const override { return {}; }
  std::wstring GetTypeName() const override;
  TFindingFields Fields() const override;

  // Empty: the key's default value.
  const std::wstring ValueName;
  const std::wstring CurrentData;
  const std::wstring ExpectedData;

private:
  // The value as Fix writes it.
  TRegistryValue ExpectedValue() const;
  // The value as SaveBackup recorded it: Fix overwrites only that.
  std::optional<TRegistryValue> FRecorded;
};

// Whether the text holds an environment reference: '%', a name without
// blanks, quotes or '%' that does not start with a digit or '*' (those are
// the shell's parameters, %1 and %*), and '%'.
bool HoldsEnvironmentReference(const std::wstring& text);

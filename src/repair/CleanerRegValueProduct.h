#pragma once
// A registry value to delete; the empty name is the key's default value.
#include "CleanerScanProduct.h"

class TCleanerRegValueProduct : public TCleanerRegistryProduct {
public:
  TCleanerRegValueProduct(TRootKey rootKey, std::wstring key, std::wstring valueName, TRegistryView view,
                          std::wstring reason = {});

  // The constant "Reg_value_desc" over (value name, root name, key):
  // Value"C:\Old\tool.exe" at HKEY_CURRENT_USER\Software\...
  std::wstring GetDescription() const override;
  std::wstring TypeName() const override { return L"TCleanerRegValueProduct"; }
  TFindingFields Fields() const override { return RegistryFields("value", ValueName); }

  // Reads the value and writes it to "backuped_value.dat": type (4 bytes),
  // size (4 bytes), the raw data, little-endian; then reads the file back.
  TExpected<TBackupResult> Backup(TBackupsManager& manager) override;
  TDeletion Delete(TAccessListJournal& journal) override;
  // Writes the value back with its own type and data from the record's
  // folder, creating its key when it is gone, and reads it back.
  void RestoreBackup(const TBackupsManager& manager, int32_t index, const std::wstring& folder, bool exact) override;

  const std::wstring ValueName;

private:
  // The value as it is now; ERROR_FILE_NOT_FOUND when it or its key is gone.
  LSTATUS ReadValue(TRegistryValue& value) const;
  // What Backup read: Delete removes the value only while it still holds this.
  TRegistryValue FContent;
};

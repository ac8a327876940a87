#pragma once
// A registry value to delete; the empty name is the key's default value.
#include "CleanerScanProduct.h"

class TCleanerRegValueProduct : public TCleanerScanProduct {
public:
  TCleanerRegValueProduct(TRootKey rootKey, std::wstring key, std::wstring valueName, TRegistryView view);

  // The constant "Reg_value_desc" over (value name, root name, key):
  // Value"C:\Old\tool.exe" at HKEY_CURRENT_USER\Software\...
  std::wstring GetDescription() const override;
  std::wstring TypeName() const override { return L"TCleanerRegValueProduct"; }

  // Reads the value and writes it to "backuped_value.dat": type (4 bytes),
  // size (4 bytes), the raw data, little-endian.
  TBackupResult Backup(TBackupsManager& manager) override;
  bool Delete() override;
  // Writes the value back with its own type and data, in a key that exists.
  void RestoreBackup(TBackupsManager& manager, int32_t index) override;

  const std::wstring ValueName;
};

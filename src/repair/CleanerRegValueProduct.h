#pragma once
// A registry value to delete; the empty name is the key's default value.
#include "CleanerScanProduct.h"

class TCleanerRegValueProduct : public TCleanerScanProduct {
public:
  TCleanerRegValueProduct(TRootKey rootKey, std::wstring key, std::wstring valueName, TRegistryView view);

  // The constant "Reg_value_desc" over (value name, root name, key):
  // Value"C:\Old\tool.exe" at HKEY_CURRENT_USER\Software\...
  std::wstring GetDescription() const override;

  const std::wstring ValueName;
};

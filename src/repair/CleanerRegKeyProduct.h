#pragma once
// A registry key to delete.
#include "CleanerScanProduct.h"

class TCleanerRegKeyProduct : public TCleanerScanProduct {
public:
  TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view);

  // The key's full name: HKEY_CLASSES_ROOT\CLSID\{x}.
  std::wstring GetDescription() const override;
};

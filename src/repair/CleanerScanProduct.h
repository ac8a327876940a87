#pragma once
// A registry key or value an area scanner found dangling. Records are made on
// the scan thread, handed over once, and never change afterwards. Each keeps
// the registry view it was found in, so that whatever acts on it later acts
// on the same key.
#include "scan/Registryx86x64.h"

#include <string>

class TCleanerScanProduct {
public:
  TCleanerScanProduct(TRootKey rootKey, std::wstring key, TRegistryView view)
      : RootKey(rootKey), Key(std::move(key)), View(view) {}
  virtual ~TCleanerScanProduct() = default;
  TCleanerScanProduct(const TCleanerScanProduct&) = delete;
  TCleanerScanProduct& operator=(const TCleanerScanProduct&) = delete;

  virtual std::wstring GetDescription() const = 0;

  const TRootKey RootKey;
  // Below the root, without a leading backslash.
  const std::wstring Key;
  // The view flag in effect when the finding was made.
  const TRegistryView View;
};

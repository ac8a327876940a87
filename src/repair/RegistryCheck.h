#pragma once
// TRegistryCheck: what the fixed checks' registry findings share. Each names
// a key by its root and path and acts in the process's own view, whatever
// the scan's flag says: the checks look there, as Windows' own programs do.
// Its line leads with its description, then the reason.
#include "ScanProduct.h"

#include <string>

// The view the fixed checks' registry findings act in.
constexpr TRegistryView ProcessOwnView = 0;

class TRegistryCheck : public TScanProduct {
public:
  TRegistryCheck(TRootKey rootKey, std::wstring key) : RootKey(rootKey), Key(std::move(key)) {}

  std::wstring GetCaption() const final { return CaptionWithReason(GetDescription(), GetReason()); }
  int32_t GetKind() const final { return RegistryProblemKind; }
  // A Fix that failed may have written part of its change: the record stays.
  bool LeftAsItWas() const final { return false; }

  const TRootKey RootKey;
  // Below the root, without a leading backslash.
  const std::wstring Key;

protected:
  // HKEY_LOCAL_MACHINE\SOFTWARE\...
  std::wstring KeyName() const { return RootKeyName(RootKey) + L"\\" + Key; }
};

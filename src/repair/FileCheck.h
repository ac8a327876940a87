#pragma once
// TFileCheck: what the fixed checks' file findings share. Each is a file
// problem for the user, offered checked, and its repair moves or adds one
// file, never a registry key.
#include "ScanProduct.h"

#include <string>

class TFileCheck : public TScanProduct {
public:
  bool CheckedAtFirst() const final { return true; }
  std::wstring WholeKeyRemoved() const final { return {}; }
  // The constant "File".
  std::wstring GetTypeName() const final;
  int32_t GetKind() const final { return FileProblemKind; }
};

#pragma once
// The applications' settings under HKEY_LOCAL_MACHINE\Software: missing files named
// by value names, and empty keys.
#include "Scanners.h"

class THKLMScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// The applications' settings under HKEY_CURRENT_USER\Software.
#include "Scanners.h"

class THKCUScanner : public TScanner {
public:
  void Scan() override;
};

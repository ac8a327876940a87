#pragma once
// Uninstall entries whose installation folder is gone.
#include "Scanners.h"

class TAddRemoveScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// The browser's toolbar buttons whose server file is gone.
#include "Scanners.h"

class TToolbarButtonsScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// Explorer's approved shell extensions whose server file is gone.
#include "Scanners.h"

class TShellExtensionsScanner : public TScanner {
public:
  void Scan() override;
};

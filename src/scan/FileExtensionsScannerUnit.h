#pragma once
// Explorer's per-user records of file name extensions.
#include "Scanners.h"

class TFileExtensionsScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// The shared library counters: value names that are missing files.
#include "Scanners.h"

class TSharedDllsScanner : public TScanner {
public:
  void Scan() override;
};

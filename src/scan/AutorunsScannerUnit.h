#pragma once
// The Run-type keys of the machine, the current user and the system profiles:
// value names that are missing files.
#include "Scanners.h"

class TAutorunsScanner : public TScanner {
public:
  void Scan() override;
};

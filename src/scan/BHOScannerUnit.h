#pragma once
// Browser helper objects whose server file is gone.
#include "Scanners.h"

class TBHOScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// The help file folders: value names that are missing files.
#include "Scanners.h"

class THelpFilePathesScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// Font registrations that name a full path to a missing file.
#include "Scanners.h"

class TFontsScanner : public TScanner {
public:
  void Scan() override;
};

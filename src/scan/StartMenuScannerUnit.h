#pragma once
// The Start menu's order records of folders that exist neither in the user's
// nor in the all-users Programs folder.
#include "Scanners.h"

class TStartMenuScanner : public TScanner {
public:
  void Scan() override;
};

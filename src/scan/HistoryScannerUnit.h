#pragma once
// Explorer's per-user program history (UserAssist): entries whose decoded
// name is a drive path to a file or folder that is gone.
#include "Scanners.h"

class THistoryScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// The browser's context-menu entries: value names that are missing files.
#include "Scanners.h"

class TContextMenuScanner : public TScanner {
public:
  void Scan() override;
};

#pragma once
// File types and programmatic identifiers under HKEY_CLASSES_ROOT (their
// icon and the value names of their verbs), the shell's MUI cache and the
// Windows Installer lists.
#include "Scanners.h"

class TFileAssociationsScanner : public TScanner {
public:
  void Scan() override;

private:
  void ScanTypes();
};

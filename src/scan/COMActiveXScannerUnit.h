#pragma once
// COM classes whose server file is gone and type library versions whose
// help folder is gone, where the user may repair them.
#include "Scanners.h"

class TCOMActiveXScanner : public TScanner {
public:
  void Scan() override;

private:
  void ScanClasses();
  void ScanTypeLibraries();
};

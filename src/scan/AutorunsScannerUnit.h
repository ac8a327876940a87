#pragma once
// The Run-type keys of the machine, the current user, every loaded user and
// the system profiles, and the user's own logon lists: values whose name is
// a missing file, or whose command's program (or what its host runs) is gone.
#include "Scanners.h"

class TAutorunsScanner : public TScanner {
public:
  void Scan() override;

private:
  void ScanStartupValues(TRootKey root, const std::wstring& key);
  void ScanLogonLists();
};

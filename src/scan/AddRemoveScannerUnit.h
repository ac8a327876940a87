#pragma once
// Uninstall entries whose installation folder and uninstaller are both gone.
#include "Scanners.h"

#include <optional>
#include <string>

class TAddRemoveScanner : public TScanner {
public:
  void Scan() override;

private:
  // What the entry's uninstallers need and is gone: the program of
  // UninstallString (and of QuietUninstallString where named), or the
  // product Windows Installer no longer knows. None while one can run.
  std::optional<std::wstring> GoneUninstaller(const std::wstring& entryKey) const;
};

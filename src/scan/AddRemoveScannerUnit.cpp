#include "AddRemoveScannerUnit.h"

void TAddRemoveScanner::Scan() {
  const std::wstring uninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  for (const auto& name : RegistryGetKeyNames(TRootKey::LocalMachine, uninstallKey)) {
    const std::wstring entryKey = uninstallKey + name;
    OnProgress(RootKeyName(TRootKey::LocalMachine) + L"\\" + entryKey);
    if (auto location =
            MissingFile(RegistryReadString(TRootKey::LocalMachine, entryKey, L"InstallLocation").value_or(L"")))
      ReportKey(TRootKey::LocalMachine, entryKey, std::move(*location));
    if (IsStopRequested()) return;
  }
}

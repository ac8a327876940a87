/*
 * Reports each browser helper object registered under the machine's key for which MissingServer
 * returns a value, and uses that value as the finding.
 */
#include "BHOScannerUnit.h"

void TBHOScanner::Scan() {
  const std::wstring objectsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
  // Without the key no helper objects are registered, so there is nothing to report.
  if (!RegistryKeyExists(TRootKey::LocalMachine, objectsKey)) return;
  for (const auto& identifier : RegistryGetKeyNames(TRootKey::LocalMachine, objectsKey)) {
    if (auto server = MissingServer(identifier))
      ReportKey(TRootKey::LocalMachine, objectsKey + L"\\" + identifier, std::move(*server));
  }
}

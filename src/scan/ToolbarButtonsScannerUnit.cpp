/*
 * Reports each class id, taken from a value name under the browser's toolbar key, whose registered
 * server is gone, with that file as reason.
 */
#include "ToolbarButtonsScannerUnit.h"

void TToolbarButtonsScanner::Scan() {
  const std::wstring toolbarKey = L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
  if (!RegistryKeyExists(TRootKey::LocalMachine, toolbarKey)) return;
  for (const auto& identifier : RegistryGetValueNames(TRootKey::LocalMachine, toolbarKey)) {
    if (auto server = MissingServer(identifier))
      ReportValue(TRootKey::LocalMachine, toolbarKey, identifier, std::move(*server));
  }
}

/*
 * Reports each class id, taken from a value name under Explorer's approved shell extensions key,
 * whose registered server file is gone.
 */
#include "ShellExtensionsScannerUnit.h"

void TShellExtensionsScanner::Scan() {
  const std::wstring approvedKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
  if (!RegistryKeyExists(TRootKey::LocalMachine, approvedKey)) return;
  for (const auto& identifier : RegistryGetValueNames(TRootKey::LocalMachine, approvedKey)) {
    // Unregistered or serverless classes give no file, so they are skipped.
    if (auto server = MissingServer(identifier))
      ReportValue(TRootKey::LocalMachine, approvedKey, identifier, std::move(*server));
  }
}

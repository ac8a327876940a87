#include "FontsScannerUnit.h"

#include "common/KnownFolders.h"

#include <shlobj.h>

void TFontsScanner::Scan() {
  const std::wstring fontsKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  if (!RegistryKeyExists(TRootKey::LocalMachine, fontsKey)) return;
  const std::wstring fontsFolder = ShellFolderWithBackslash(CSIDL_FONTS);
  for (const auto& name : RegistryGetValueNames(TRootKey::LocalMachine, fontsKey)) {
    const std::wstring file = RegistryReadString(TRootKey::LocalMachine, fontsKey, name).value_or(L"");
    // A bare file name lives in the Fonts folder and is never a finding.
    auto missing = MissingFile(file);
    if (missing && IsMissingFile(fontsFolder + file))
      ReportValue(TRootKey::LocalMachine, fontsKey, name, std::move(*missing));
  }
}

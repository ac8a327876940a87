#include "FileAssociationsScannerUnit.h"

namespace {

bool IsSkippedClassesSubkey(const std::wstring& name) {
  return name == L"CLSID" || name == L"Local Settings" || name == L"Installer" || name == L"Wow6432Node" ||
         name == L"VirtualStore";
}

}  // namespace

void TFileAssociationsScanner::ScanTypes() {
  if (IsStopRequested()) return;
  for (const auto& name : RegistryGetKeyNames(TRootKey::ClassesRoot, L"")) {
    if (IsSkippedClassesSubkey(name)) continue;
    if (IsStopRequested()) return;
    const std::wstring iconKey = name + L"\\DefaultIcon";
    // An icon text that is a class identifier or "%1" names no file; only a
    // drive path whose file is gone is a finding. A key that does not open
    // has no icon text.
    if (auto icon = MissingFile(RegistryReadString(TRootKey::ClassesRoot, iconKey, L"").value_or(L"")))
      ReportKey(TRootKey::ClassesRoot, iconKey, std::move(*icon));
    ScanValuesTree(TRootKey::ClassesRoot, name + L"\\shell");
  }
}

void TFileAssociationsScanner::Scan() {
  ScanTypes();
  ScanValues(TRootKey::ClassesRoot, L"Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
  ScanValuesTree(TRootKey::ClassesRoot, L"Installer");
}

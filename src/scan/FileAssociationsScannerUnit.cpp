#include "FileAssociationsScannerUnit.h"

#include "common/Environment.h"
#include "common/Names.h"
#include "common/Trim.h"
#include "registry/RegisteredClass.h"

namespace {

bool IsSkippedClassesSubkey(const std::wstring& name) {
  for (const wchar_t* skipped : {L"CLSID", L"Local Settings", L"Installer", L"Wow6432Node", L"VirtualStore"})
    if (SameName(name, skipped)) return true;
  return false;
}

}  // namespace

std::optional<std::wstring> TFileAssociationsScanner::ClassReference(const std::wstring& icon) const {
  const std::wstring_view text = TrimBlanks(icon);
  const auto match = FBracePattern.Match(text);
  if (!match || match->Group(0).size() != text.size()) return std::nullopt;
  return std::wstring(text);
}

void TFileAssociationsScanner::ScanTypes() {
  if (IsStopRequested()) return;
  for (const auto& name : RegistryGetKeyNames(TRootKey::ClassesRoot, L"")) {
    if (IsSkippedClassesSubkey(name)) continue;
    if (IsStopRequested()) return;
    const std::wstring iconKey = name + L"\\DefaultIcon";
    // A key that does not open has no icon text.
    const std::wstring icon = RegistryReadString(TRootKey::ClassesRoot, iconKey, L"").value_or(L"");
    if (const auto identifier = ClassReference(icon)) {
      // A class either view registers is there for the shell of that bitness.
      if (!LookUpClass(*identifier, KEY_WOW64_64KEY) && !LookUpClass(*identifier, KEY_WOW64_32KEY))
        ReportKey(TRootKey::ClassesRoot, iconKey, L"unregistered class " + *identifier);
    } else if (auto missing = MissingFile(icon)) {
      // Braces elsewhere are a path's (the installer's cache folders are
      // named by identifiers): the file decides. "%1" names no file.
      ReportKey(TRootKey::ClassesRoot, iconKey, std::move(*missing));
    }
    ScanValuesTree(TRootKey::ClassesRoot, name + L"\\shell");
  }
}

void TFileAssociationsScanner::Scan() {
  ScanTypes();
  ScanValues(TRootKey::ClassesRoot, L"Local Settings\\Software\\Microsoft\\Windows\\Shell\\MuiCache");
  ScanValuesTree(TRootKey::ClassesRoot, L"Installer");
}

#include "COMActiveXScannerUnit.h"

namespace {

constexpr TRootKey ComRoot = TRootKey::LocalMachine;
const std::wstring ClassesKey = L"Software\\Classes\\CLSID\\";
const std::wstring TypeLibrariesKey = L"Software\\Classes\\TypeLib\\";

}  // namespace

void TCOMActiveXScanner::ScanClasses() {
  for (const auto& identifier : RegistryGetKeyNames(ComRoot, ClassesKey)) {
    const std::wstring classKey = ClassesKey + identifier;
    // The in-process server decides whenever its key opens. Only classes the
    // user may repair are findings (asked last: it is rarely needed).
    auto server = RegistryReadString(ComRoot, classKey + L"\\InProcServer32", L"");
    if (!server) server = RegistryReadString(ComRoot, classKey + L"\\LocalServer32", L"");
    if (server && IsMissingFile(*server) && CanChangeKeySecurity(ComRoot, classKey)) ReportKey(ComRoot, classKey);
  }
}

void TCOMActiveXScanner::ScanTypeLibraries() {
  for (const auto& library : RegistryGetKeyNames(ComRoot, TypeLibrariesKey)) {
    const std::wstring libraryKey = TypeLibrariesKey + library;
    for (const auto& version : RegistryGetKeyNames(ComRoot, libraryKey)) {
      const std::wstring helpKey = libraryKey + L"\\" + version + L"\\HELPDIR";
      const auto folder = RegistryReadString(ComRoot, helpKey, L"");
      if (folder && IsMissingFile(*folder) && CanChangeKeySecurity(ComRoot, helpKey)) ReportKey(ComRoot, helpKey);
    }
  }
}

void TCOMActiveXScanner::Scan() {
  ScanClasses();
  ScanTypeLibraries();
}

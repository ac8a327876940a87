#include "COMActiveXScannerUnit.h"

namespace {

constexpr TRootKey ComRoot = TRootKey::LocalMachine;
const std::wstring ClassesKey = L"Software\\Classes\\CLSID\\";
const std::wstring TypeLibrariesKey = L"Software\\Classes\\TypeLib\\";

}  // namespace

void TCOMActiveXScanner::ScanClasses() {
  for (const auto& identifier : RegistryGetKeyNames(ComRoot, ClassesKey)) {
    const std::wstring classKey = ClassesKey + identifier;
    // Dangling only when every server it names is gone: a class whose
    // in-process server is missing still works through its local one. Only
    // classes the user may repair are findings (asked last: it is rarely needed).
    bool named = false, allMissing = true;
    for (const wchar_t* serverKey : {L"\\InProcServer32", L"\\LocalServer32"}) {
      const auto server = RegistryReadString(ComRoot, classKey + serverKey, L"");
      if (!server) continue;
      named = true;
      allMissing = allMissing && IsMissingFile(*server);
    }
    if (named && allMissing && CanChangeKeySecurity(ComRoot, classKey)) ReportKey(ComRoot, classKey);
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

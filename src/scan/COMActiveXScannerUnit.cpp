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
    // The first server named is the one the user is shown.
    std::optional<std::wstring> firstMissing;
    bool allMissing = true;
    for (const wchar_t* serverKey : {L"\\InProcServer32", L"\\LocalServer32"}) {
      const auto server = RegistryReadString(ComRoot, classKey + serverKey, L"");
      if (!server) continue;
      auto missing = MissingFile(*server);
      if (!missing) {
        allMissing = false;
        break;
      }
      if (!firstMissing) firstMissing = std::move(missing);
    }
    if (firstMissing && allMissing && CanChangeKeySecurity(ComRoot, classKey))
      ReportKey(ComRoot, classKey, std::move(*firstMissing));
  }
}

void TCOMActiveXScanner::ScanTypeLibraries() {
  for (const auto& library : RegistryGetKeyNames(ComRoot, TypeLibrariesKey)) {
    const std::wstring libraryKey = TypeLibrariesKey + library;
    for (const auto& version : RegistryGetKeyNames(ComRoot, libraryKey)) {
      const std::wstring helpKey = libraryKey + L"\\" + version + L"\\HELPDIR";
      auto missing = MissingFile(RegistryReadString(ComRoot, helpKey, L"").value_or(L""));
      if (missing && CanChangeKeySecurity(ComRoot, helpKey)) ReportKey(ComRoot, helpKey, std::move(*missing));
    }
  }
}

void TCOMActiveXScanner::Scan() {
  ScanClasses();
  ScanTypeLibraries();
}

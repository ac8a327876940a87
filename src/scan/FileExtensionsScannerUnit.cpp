#include "FileExtensionsScannerUnit.h"

#include "core/Logger.h"

void TFileExtensionsScanner::Scan() {
  const std::wstring recordsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts";
  const auto names = RegistryGetKeyNames(TRootKey::CurrentUser, recordsKey);
  // The last two records are never visited.
  for (size_t i = 0; i + 2 < names.size(); ++i) {
    if (IsStopRequested()) return;
    try {
      bool parentNotEmpty = true;
      ScanKeyTree(TRootKey::CurrentUser, recordsKey + L"\\" + names[i], parentNotEmpty);
    } catch (const std::exception& error) {
      // One extension's failure does not end the others.
      WriteLog(names[i] + L": " + ErrorText(error));
    }
  }
}

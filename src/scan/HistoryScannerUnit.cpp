#include "HistoryScannerUnit.h"

#include "Rot13.h"
#include "core/Logger.h"

void THistoryScanner::Scan() {
  const std::wstring historyKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist";
  for (const auto& name : RegistryGetKeyNames(TRootKey::CurrentUser, historyKey)) {
    if (IsStopRequested()) return;
    try {
      const std::wstring countKey = historyKey + L"\\" + name + L"\\Count";
      for (const auto& encoded : RegistryGetValueNames(TRootKey::CurrentUser, countKey)) {
        // The whole decoded name is tested: no expansion, trimming or argument removal.
        const std::wstring decoded = Rot13(encoded);
        if (IsDrivePath(decoded) && !FileSystem->FileOrDirectoryExists(decoded))
          ReportValue(TRootKey::CurrentUser, countKey, encoded, decoded);
      }
    } catch (const std::exception& error) {
      // One history list's failure does not end the others.
      WriteLog(name + L": " + ErrorText(error));
    }
  }
}

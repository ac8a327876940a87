#include "StartMenuScannerUnit.h"

#include "common/KnownFolders.h"
#include "common/PathExistence.h"

#include <shlobj.h>

void TStartMenuScanner::Scan() {
  const std::wstring orderKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\Start Menu2\\Programs";
  if (!RegistryKeyExists(TRootKey::CurrentUser, orderKey)) return;
  const std::wstring userPrograms = ShellFolderWithBackslash(CSIDL_PROGRAMS);
  const std::wstring commonPrograms = ShellFolderWithBackslash(CSIDL_COMMON_PROGRAMS);
  for (const auto& name : RegistryGetKeyNames(TRootKey::CurrentUser, orderKey)) {
    if (IsStopRequested()) return;
    // The Start menu shows both folders merged, so a record serves either.
    // The user is shown the folder of their own Programs folder that is gone.
    const std::wstring folder = userPrograms + name;
    if (!SafeDirectoryExists(folder) && !SafeDirectoryExists(commonPrograms + name))
      ReportKey(TRootKey::CurrentUser, orderKey + L"\\" + name, folder);
  }
}

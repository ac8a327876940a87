/*
 * Reports each value name under the machine's SharedDlls key that names a missing file.
 */
#include "SharedDllsScannerUnit.h"

void TSharedDllsScanner::Scan() {
  ScanValues(TRootKey::LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls");
}

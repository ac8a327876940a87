/*
 * Checks the current user's Internet Explorer MenuExt key and what lies beneath it.
 */
#include "ContextMenuScannerUnit.h"

void TContextMenuScanner::Scan() {
  ScanValuesTree(TRootKey::CurrentUser, L"Software\\Microsoft\\Internet Explorer\\MenuExt");
}

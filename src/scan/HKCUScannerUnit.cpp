/*
 * Hands the current user's Software key to the shared software-key scan.
 */
#include "HKCUScannerUnit.h"

void THKCUScanner::Scan() { ScanSoftwareKey(TRootKey::CurrentUser, L"Software"); }

/*
 * Hands the machine-wide Software key to the shared software-key scan, unchanged.
 */
#include "HKLMScannerUnit.h"

void THKLMScanner::Scan() { ScanSoftwareKey(TRootKey::LocalMachine, L"Software"); }

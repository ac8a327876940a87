/*
 * Checks the values of the machine-wide Windows Help key.
 */
#include "HelpFilePathesScannerUnit.h"

void THelpFilePathesScanner::Scan() { ScanValues(TRootKey::LocalMachine, L"SOFTWARE\\Microsoft\\Windows\\Help"); }

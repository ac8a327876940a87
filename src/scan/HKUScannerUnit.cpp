/*
 * Runs the software-key scan on each HKEY_USERS subkey's Software key, skipping those whose names
 * contain _Classes.
 */
#include "HKUScannerUnit.h"

void THKUScanner::Scan() {
  for (const auto& profile : RegistryGetKeyNames(TRootKey::Users, L"")) {
    if (profile.find(L"_Classes") != std::wstring::npos) continue;
    ScanSoftwareKey(TRootKey::Users, JoinKeyPath(profile, L"Software"));
  }
}

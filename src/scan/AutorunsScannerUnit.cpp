#include "AutorunsScannerUnit.h"

namespace {

std::vector<std::pair<TRootKey, std::wstring>> AutorunKeys() {
  const wchar_t* const runKeys[] = {L"Run", L"RunOnce", L"RunOnceEx", L"RunService", L"RunServiceOnce"};
  const std::wstring current = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";
  std::vector<std::pair<TRootKey, std::wstring>> keys;
  for (TRootKey root : {TRootKey::LocalMachine, TRootKey::CurrentUser})
    for (const wchar_t* run : runKeys) keys.emplace_back(root, current + run);
  // The system profiles' Run keys are spelled "Software", the others "SOFTWARE".
  for (const std::wstring profile : {L".DEFAULT\\", L"S-1-5-18\\", L"S-1-5-19\\", L"S-1-5-20\\"}) {
    keys.emplace_back(TRootKey::Users, profile + L"Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    for (const wchar_t* run : runKeys)
      if (std::wstring_view(run) != L"Run") keys.emplace_back(TRootKey::Users, profile + current + run);
  }
  keys.emplace_back(TRootKey::LocalMachine, current + L"policies\\Explorer\\Run");
  return keys;
}

}  // namespace

void TAutorunsScanner::Scan() {
  for (const auto& [root, key] : AutorunKeys()) ScanValues(root, key);
}

#include "ScanProduct.h"

TRepairOutcome RepairWithBackup(TScanProduct& problem, TBackupsManager& manager) {
  try {
    if (problem.SaveBackup(manager)) manager.Save();
  } catch (...) {
    manager.DiscardChanges();
    return {false, ErrorText(std::current_exception())};
  }
  try {
    const bool repaired = problem.Fix();
    return {repaired, repaired ? std::wstring() : problem.LastError()};
  } catch (...) {
    return {false, ErrorText(std::current_exception())};
  }
}

ERestoreError RestoreRefusal(int32_t index, const std::wstring& why) {
  return ERestoreError(L"Record " + std::to_wstring(index) + L" cannot be restored: " + why);
}

std::optional<TRootKey> ReadRecordRootKey(const TBackupsManager& manager, int32_t index) {
  const auto root = RootKeyFromValue(static_cast<uint32_t>(manager.ReadRecordInteger(index, L"RootKey")));
  if (root == TRootKey::ClassesRoot || root == TRootKey::CurrentUser || root == TRootKey::LocalMachine ||
      root == TRootKey::Users)
    return root;
  return std::nullopt;
}

std::optional<TRegistryView> ReadRecordView(const TBackupsManager& manager, int32_t index) {
  const int32_t view = manager.ReadRecordInteger(index, L"View");
  if (view != 0 && view != KEY_WOW64_64KEY && view != KEY_WOW64_32KEY) return std::nullopt;
  return static_cast<TRegistryView>(view);
}

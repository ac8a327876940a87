#pragma once
// A registry key to delete, with everything below it.
#include "CleanerScanProduct.h"
#include "Permissions.h"

#include <utility>
#include <vector>

class TCleanerRegKeyProduct : public TCleanerScanProduct {
public:
  TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view);

  // The key's full name: HKEY_CLASSES_ROOT\CLSID\{x}.
  std::wstring GetDescription() const override;
  std::wstring TypeName() const override { return L"TCleanerRegKeyProduct"; }

  // Opens the tree to everyone and saves it as a hive file in the record's folder.
  TBackupResult Backup(TBackupsManager& manager) override;
  bool Delete() override;
  void AbandonBackup() override { PutAccessListsBack(); }
  // A partly deleted tree still needs its record.
  bool KeepRecordAfterFailedDelete() const override { return true; }
  void RestoreBackup(TBackupsManager& manager, int32_t index) override;

private:
  void GrantTreeToEveryone();
  // Every key of the tree that still exists gets its old access list back.
  void PutAccessListsBack();

  std::vector<std::pair<std::wstring, TKeptSecurity>> FKept;
};

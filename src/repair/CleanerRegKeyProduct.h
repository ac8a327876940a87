#pragma once
// A registry key to delete, with everything below it.
#include "CleanerScanProduct.h"
#include "KeyTreeBackup.h"

class TCleanerRegKeyProduct : public TCleanerRegistryProduct {
public:
  TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view, std::wstring reason = {});

  // The key's full name: HKEY_CLASSES_ROOT\CLSID\{x}.
  std::wstring GetDescription() const override;
  std::wstring TypeName() const override { return L"TCleanerRegKeyProduct"; }
  TFindingFields Fields() const override { return RegistryFields("key", std::nullopt); }

  // Reads the tree whole, saves it as a hive file, loads that file and
  // compares it with the tree; what the hive lacks (volatile keys, access
  // lists) goes into an extra file, read back before the record counts.
  // Changes no access list. A key that is a registry link stands for the
  // key it leads to; a tree that holds a link is not repaired.
  TExpected<TBackupResult> Backup(TBackupsManager& manager) override;
  // Deletes the recorded keys children first, each only while it is as it
  // was backed up; a key is opened to everyone only right before its own
  // deletion, and gets its list back if it stays.
  TDeletion Delete(TAccessListJournal& journal) override;
  // Copies the hive back, then the extra file's part, and reads back the
  // whole tree. `exact`: a record of this build, which has an extra file.
  void RestoreBackup(const TBackupsManager& manager, int32_t index, const std::wstring& folder, bool exact) override;

private:
  // The key Backup recorded and Delete removes: the finding's own, or the
  // one it leads to when it is a registry link.
  TKeyTreeRemoval FRemoval{TKeyName{RootKey, Key, View}};
};

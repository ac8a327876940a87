/*
 * Registry-key finding whose backup, deletion and restore all go through one TKeyTreeRemoval.
 * Backup reads the tree into it and starts a record for the key it acts on. Delete then uses the
 * same object, so it removes only what that read recorded.
 */
#include "CleanerRegKeyProduct.h"

TCleanerRegKeyProduct::TCleanerRegKeyProduct(TRootKey rootKey, std::wstring key, TRegistryView view,
                                             std::wstring reason)
    : TCleanerRegistryProduct(rootKey, std::move(key), view, std::move(reason)) {}

std::wstring TCleanerRegKeyProduct::GetDescription() const { return RootKeyName(RootKey) + L"\\" + Key; }

TExpected<TBackupResult> TCleanerRegKeyProduct::Backup(TBackupsManager& manager) {
  // A key that is already gone needs no record, so the caller neither saves nor deletes anything
  // for it.
  if (!RegistryKeyExists(RootKey, Key, View)) return TBackupResult::NothingToDo;
  try {
    FRemoval.Read();
  } catch (const EPathmenderError& error) {
    return EUserError(L"it cannot be read whole: " + error.Message());
  }
  const TKeyName& acting = FRemoval.Acting();
  const std::wstring folder = StartRecord(manager, acting.Root, acting.Path, acting.View);
  if (const auto saved = FRemoval.SaveInto(folder, manager); !saved) return EUserError(saved.Why());
  return TBackupResult::Recorded;
}

TDeletion TCleanerRegKeyProduct::Delete(TAccessListJournal& journal) { return FRemoval.Delete(journal); }

void TCleanerRegKeyProduct::RestoreBackup(const TBackupsManager& manager, int32_t index, const std::wstring& folder,
                                          bool exact) {
  TKeyTreeRemoval::RequireSavedFiles(manager, index, folder);
  // Restore targets the finding's own key from its fields, not the key that was acting.
  TKeyTreeRemoval::Restore({RootKey, Key, View}, folder, exact, nullptr);
}

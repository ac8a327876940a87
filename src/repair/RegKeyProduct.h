#pragma once
// A registry key that has to go with everything below it, such as the key of
// a service whose program is gone.
//
// SaveBackup reads the tree whole and saves it into its record's folder
// (the hive file "backuped_key.dat" and an extra file for what a hive lacks)
// and proves the files hold it; a key of the tree whose access list refuses
// reading is opened to everyone for that, and keeps its own list in the
// record. Fix deletes only what SaveBackup recorded, children first, each
// key while it is unchanged, opening a key to everyone only for its own
// deletion.
//
// The record: "Type" "TRegKeyProduct", "Desc", "BackupFolder" (the record's
// code), "RootKey", "Key" (with "ExactKey"); "View" only when the key was a
// registry link and the record names the key it leads to, in that key's view.
#include "KeyTreeBackup.h"
#include "RegistryCheck.h"

#include <memory>

class TRegKeyProduct : public TRegistryCheck {
public:
  // `goneFile` names the file whose absence made the key a finding (empty for
  // none); `checkedAtFirst` false lists it for the user to choose.
  TRegKeyProduct(TRootKey rootKey, std::wstring key, bool compromised, std::wstring goneFile = {},
                 bool checkedAtFirst = true);

  // Done when the key is gone afterwards.
  TExpected<void> Fix(TAccessListJournal& journal) override;
  // False when the key is already gone. Raises EUserError saying why the
  // tree cannot be backed up.
  bool SaveBackup(TBackupsManager& manager) override;
  // Puts the record's tree back, reads it back and removes the record;
  // raises ERestoreError, keeping the record, when it cannot, and
  // EExistsAgain when the key is there with other content, unless `replace`:
  // then that content is repaired first, with a record of its own.
  static void RestoreRecord(TBackupsManager& manager, int32_t index, bool replace = false);

  // HKEY_LOCAL_MACHINE\SYSTEM\...\foo, after "Compromised registry key" for
  // a key of known malware.
  std::wstring GetDescription() const override;
  // That the gone file is gone; without one, that the whole tree goes.
  std::wstring GetReason() const override;
  bool CheckedAtFirst() const override { return FCheckedAtFirst; }
  std::wstring WholeKeyRemoved() const override { return KeyName(); }
  std::wstring GetTypeName() const override;
  TFindingFields Fields() const override;

  const bool Compromised;
  const std::wstring GoneFile;

private:
  // The tree SaveBackup recorded; empty until then.
  std::unique_ptr<TKeyTreeRemoval> FRemoval;
  bool FCheckedAtFirst;
};

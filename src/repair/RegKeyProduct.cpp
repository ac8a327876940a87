/*
 * Implements the registry-key finding: its texts, a backup of the key's whole tree into a store
 * record, the tree's deletion, and the putting back of a record. SaveBackup must run before Fix,
 * because Fix deletes only through the TKeyTreeRemoval that SaveBackup keeps in FRemoval, and each
 * SaveBackup drops the previous one first. RestoreRecord is static and works from the record and
 * its folder alone, checking the record whole before the first write.
 */
#include "RegKeyProduct.h"

#include "core/LanguageManager.h"

namespace {

// Written as each record's "Type" and compared on restore, so a record made by another kind of
// repair is refused.
constexpr wchar_t TypeName[] = L"TRegKeyProduct";

}  // namespace

TRegKeyProduct::TRegKeyProduct(TRootKey rootKey, std::wstring key, bool compromised, std::wstring goneFile,
                               bool checkedAtFirst)
    : TRegistryCheck(rootKey, std::move(key)),
      Compromised(compromised),
      GoneFile(std::move(goneFile)),
      FCheckedAtFirst(checkedAtFirst) {}

std::wstring TRegKeyProduct::GetReason() const {
  if (GoneFile.empty()) return LangManager().Text(TTextId::WholeKeyReason);
  return LangManager().Format(TTextId::GoneFileReason, {GoneFile});
}

std::wstring TRegKeyProduct::GetDescription() const {
  return Compromised ? LangManager().Text(TTextId::CompromisedRegKey) + L" " + KeyName() : KeyName();
}

std::wstring TRegKeyProduct::GetTypeName() const { return LangManager().Text(TTextId::RegistryKey); }

TFindingFields TRegKeyProduct::Fields() const {
  return {"regkey", "key", nullptr, KeyName(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

bool TRegKeyProduct::SaveBackup(TBackupsManager& manager) {
  // Dropped first so that a backup that is skipped or fails leaves Fix with no tree to delete.
  FRemoval.reset();
  if (RegistryKeyGone(RootKey, Key, ProcessOwnView)) return false;
  const auto refuse = [this](const std::wstring& why) {
    return EUserError(GetDescription() + L" cannot be backed up: " + why);
  };
  auto removal = std::make_unique<TKeyTreeRemoval>(TKeyName{RootKey, Key, ProcessOwnView});
  // Keys whose lists refuse reading stay open until their hive is saved, and get their lists back after.
  TTreeOpenings openings(manager.Journal());
  // A tree that cannot be read whole is refused before any record is added, so the store is left
  // as it was.
  try {
    removal->Read(&openings);
  } catch (const EPathmenderError& error) {
    throw refuse(L"it cannot be read whole: " + error.Message());
  }
  // The record names the key that Read acts on, which may differ from Key; its view is stored only
  // when it is not the process's own, masked to the view bits.
  const TKeyName& acting = removal->Acting();
  const int32_t index = manager.AddRecord(TypeName, GetDescription());
  const auto [folder, code] = manager.GetRecordFolder();
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(acting.Root));
  manager.SetRecordExactString(L"Key", acting.Path);
  if (acting.View != ProcessOwnView) manager.SetRecordInteger(L"View", static_cast<int32_t>(acting.View & ViewBits));
  // A save that fails takes its record out again, and FRemoval stays empty, so Fix then refuses
  // rather than deleting an unsaved tree.
  if (const auto saved = removal->SaveInto(folder, manager); !saved) {
    manager.RemoveRecord(index);
    throw refuse(saved.Why());
  }
  // Kept only once the files are saved; Fix deletes exactly this tree.
  FRemoval = std::move(removal);
  return true;
}

TExpected<void> TRegKeyProduct::Fix(TAccessListJournal& journal) {
  // A key gone since the scan counts as done, even without a backup.
  if (RegistryKeyGone(RootKey, Key, ProcessOwnView)) return {};
  if (!FRemoval) return EUserError(GetDescription() + L" was left as it is: no backup of it was made.");
  const TDeletion deleted = FRemoval->Delete(journal);
  if (deleted) return {};
  // A partial deletion is reported apart: the key is now neither as it was nor gone, and only its
  // backup holds all of it.
  if (deleted.FailedWith<EPartlyDeleted>())
    return EUserError(GetDescription() + L" was deleted only in part (its backup holds all of it): " + deleted.Why());
  return EUserError(GetDescription() + L" was left as it is: " + deleted.Why());
}

void TRegKeyProduct::RestoreRecord(TBackupsManager& manager, int32_t index, bool replace) {
  // Every check below comes before the first Restore call, so a damaged record is refused before
  // the registry is touched.
  RunRecordRestore(manager, index, [&] {
    if (manager.ReadRecordString(index, L"Type") != TypeName)
      throw RestoreRefusal(manager, index, L"it was not written by a registry key repair");
    const auto root = ReadRecordRootKey(manager, index);
    if (!root) throw RestoreRefusal(manager, index, L"it names no root key that a repair writes");
    const std::wstring key = manager.ReadRecordExactString(index, L"Key");
    if (key.empty()) throw RestoreRefusal(manager, index, L"it names no key");
    const auto view = ReadRecordView(manager, index);
    if (!view) throw RestoreRefusal(manager, index, L"its view is neither 256 nor 512");
    const auto folder = manager.ExistingRecordFolder(index);
    if (!folder) throw RestoreRefusal(manager, index, L"its folder in backuped\\ is missing or is not its own");
    TKeyTreeRemoval::RequireSavedFiles(manager, index, *folder);
    // Records of this build carry the extra file; older ones hold the hive alone.
    const bool exact = manager.HasRecordKey(index, L"ExactKey");
    try {
      TKeyTreeRemoval::Restore({*root, key, *view}, *folder, exact, &manager.Journal());
    } catch (const EExistsAgain& error) {
      // A record of a link's target names it in its own view, which a repair of the key does not act in.
      if (!replace || *view != ProcessOwnView) throw ExistsAgainRefusal(manager, index, error.Message());
      // Not compromised and with no gone file: this finding only carries the current tree into
      // RepairWithBackup.
      TRegKeyProduct current(*root, key, false);
      const TRepairOutcome outcome = RepairWithBackup(current, manager);
      if (!outcome)
        throw RestoreRefusal(manager, index, L"what is there now could not be saved aside: " + outcome.Why());
      // An EExistsAgain from this second try is not caught here.
      TKeyTreeRemoval::Restore({*root, key, *view}, *folder, exact, &manager.Journal());
    }
  });
  // Reached only when RunRecordRestore returns normally.
  manager.RemoveRecord(index);
}

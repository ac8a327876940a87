/*
 * Runs one finding's repair and holds the checks that every record restore shares.
 * RepairWithBackup writes and saves the record, then runs Fix, and drops the record again only
 * when Fix failed without changing anything. The refusal helpers name a record by the store's
 * section code at its index, or by the bare index when the store has none there, so each failing
 * restore says which record it was.
 */
#include "ScanProduct.h"

#include "core/LanguageManager.h"
#include "core/Logger.h"

TRepairOutcome RepairWithBackup(TScanProduct& problem, TBackupsManager& manager) {
  // The count before SaveBackup tells whether it added a record: with 3 records before and one
  // added, the size becomes 4 and the new record sits at index 3, the index removed below.
  const size_t recordsBefore = manager.Sections().size();
  try {
    if (problem.SaveBackup(manager)) manager.Save();
  } catch (...) {
    // Dropping the unsaved changes keeps a half-written record out of the store.
    manager.DiscardChanges();
    return TRepairOutcome(std::current_exception());
  }
  TExpected<void> fixed;
  try {
    // Errors that Fix throws, rather than returns, also become the outcome's words, and the saved
    // record stays.
    fixed = problem.Fix(manager.Journal());
  } catch (...) {
    return TRepairOutcome(std::current_exception());
  }
  if (!fixed && problem.LeftAsItWas() && manager.Sections().size() > recordsBefore) {
    manager.RemoveRecord(static_cast<int32_t>(recordsBefore));
    try {
      manager.Save();
    } catch (...) {
      // It stays, and says what is still in place; the repair's own words matter more.
      manager.DiscardChanges();
      WriteLog(L"an unneeded record stays: " + ErrorText(std::current_exception()));
    }
  }
  return fixed;
}

ERestoreError RestoreRefusal(const TBackupsManager& manager, int32_t index, const std::wstring& why) {
  const bool known = index >= 0 && static_cast<size_t>(index) < manager.Sections().size();
  // An index outside the store, such as -1, shows as the number itself.
  const std::wstring code = known ? manager.Sections()[static_cast<size_t>(index)] : std::to_wstring(index);
  return ERestoreError(L"Record " + code + L" cannot be restored: " + why);
}

EExistsAgain ExistsAgainRefusal(const TBackupsManager& manager, int32_t index, const std::wstring& what) {
  return EExistsAgain(RestoreRefusal(manager, index, what + L" exists again with other data").Message());
}

void RequireRecordInStore(const TBackupsManager& manager, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= manager.Sections().size())
    throw RestoreRefusal(manager, index, L"the store has no such record");
}

void RunRecordRestore(const TBackupsManager& manager, int32_t index, const std::function<void()>& restore) {
  RequireRecordInStore(manager, index);
  try {
    restore();
  } catch (const ERestoreError&) {
    throw;
  } catch (...) {
    throw RestoreRefusal(manager, index, ErrorText(std::current_exception()));
  }
}

void RequireRecordedFile(const TBackupsManager& manager, int32_t index, const std::wstring& role,
                         const std::wstring& path) {
  if (const auto difference = manager.RecordFileDifference(index, role, path))
    throw RestoreRefusal(manager, index, *difference);
}

void RequireRecordedBytes(const TBackupsManager& manager, int32_t index, const std::wstring& role,
                          std::string_view bytes, const std::wstring& path) {
  if (const auto difference = manager.RecordBytesDifference(index, role, bytes, path))
    throw RestoreRefusal(manager, index, *difference);
}

std::optional<TRootKey> ReadRecordRootKey(const TBackupsManager& manager, int32_t index) {
  const auto root = RootKeyFromValue(static_cast<uint32_t>(manager.ReadRecordInteger(index, L"RootKey")));
  // Any other root gives none, so no restore acts on a root the repairs never record.
  if (root == TRootKey::ClassesRoot || root == TRootKey::CurrentUser || root == TRootKey::LocalMachine ||
      root == TRootKey::Users)
    return root;
  return std::nullopt;
}

std::optional<TRegistryView> ReadRecordView(const TBackupsManager& manager, int32_t index) {
  const int32_t view = manager.ReadRecordInteger(index, L"View");
  // Only 0, KEY_WOW64_64KEY and KEY_WOW64_32KEY pass; any other number, such as one with both bits
  // set, gives none.
  if (view != 0 && view != KEY_WOW64_64KEY && view != KEY_WOW64_32KEY) return std::nullopt;
  return static_cast<TRegistryView>(view);
}

TRepairOutcome TScanProduct::Repair(TRunStore& store) { return RepairWithBackup(*this, store.Open()); }

std::wstring CaptionWithReason(const std::wstring& found, const std::wstring& reason) {
  return LangManager().Format(TTextId::ReasonCaption, {found, reason});
}

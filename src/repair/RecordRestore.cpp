#include "RecordRestore.h"

#include "CleanerRegKeyProduct.h"
#include "CleanerRegValueProduct.h"
#include "FileProduct.h"
#include "RegKeyProduct.h"
#include "RegStrDataProduct.h"
#include "TaskProduct.h"

#include "common/Win32Error.h"
#include "core/LanguageManager.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>

namespace {

// The cleaner problem a sound record describes, to restore through; a
// record it cannot describe is refused.
using TCleanerFromRecord = std::unique_ptr<TCleanerRegistryProduct> (*)(const TBackupsManager& manager, int32_t index,
                                                                        TRootKey root, const std::wstring& key,
                                                                        TRegistryView view, bool exact);

std::unique_ptr<TCleanerRegistryProduct> CleanerKeyFromRecord(const TBackupsManager&, int32_t, TRootKey root,
                                                              const std::wstring& key, TRegistryView view, bool) {
  return std::make_unique<TCleanerRegKeyProduct>(root, key, view);
}

std::unique_ptr<TCleanerRegistryProduct> CleanerValueFromRecord(const TBackupsManager& manager, int32_t index,
                                                                TRootKey root, const std::wstring& key,
                                                                TRegistryView view, bool exact) {
  if (!manager.HasRecordKey(index, L"Value") || (exact && !manager.HasRecordKey(index, L"ExactValue")))
    throw RestoreRefusal(manager, index, L"it is cut off before its value name");
  return std::make_unique<TCleanerRegValueProduct>(root, key, manager.ReadRecordExactString(index, L"Value"), view);
}

// One row for each kind of record, by the "Type" its repair wrote.
struct TRecordKind {
  const wchar_t* Type;
  // The text that names it for the user.
  TTextId TypeText;
  // Puts the record back; leaves the store's change (the record's removal) unsaved.
  void (*Restore)(TBackupsManager& manager, int32_t index, bool replace);
  // Whether the record stays, marked restored: a scanner's, so the store
  // keeps what its repair removed; a fixed check's goes.
  bool StaysMarked;
  // For a registry scanner's record: the problem it describes.
  TCleanerFromRecord Cleaner;
};

const TRecordKind RecordKinds[] = {
    {L"TCleanerRegKeyProduct", TTextId::RegistryKey, RestoreCleanerRecord, true, CleanerKeyFromRecord},
    {L"TCleanerRegValueProduct", TTextId::RegistryValue, RestoreCleanerRecord, true, CleanerValueFromRecord},
    {L"TFileProduct", TTextId::File, TFileProduct::RestoreRecord, false, nullptr},
    {L"TRegStrDataProduct", TTextId::RegistryStrData, TRegStrDataProduct::RestoreRecord, false, nullptr},
    {L"TRegKeyProduct", TTextId::RegistryKey, TRegKeyProduct::RestoreRecord, false, nullptr},
    {L"TTaskProduct", TTextId::ScheduledTask, TTaskProduct::RestoreRecord, true, nullptr},
};

const TRecordKind* FindRecordKind(const std::wstring& type) {
  for (const TRecordKind& kind : RecordKinds)
    if (type == kind.Type) return &kind;
  return nullptr;
}

// Restores record `index` by its "Type", leaving the store's change (the
// mark, or the record's removal) unsaved. A failure leaves no change of its
// own unsaved: what a replace records, it saves itself.
TRestoreResult RestoreUnsaved(TBackupsManager& manager, int32_t index, bool replace, bool trustOld) {
  // Before anything it says is believed, its restored mark included.
  switch (manager.RecordSeal(index)) {
    case TRecordSeal::Sealed: break;
    case TRecordSeal::Broken:
      throw RestoreRefusal(manager, index,
                           L"it was changed by someone other than Pathmender (its seal does not hold), so it is "
                           L"not trusted");
    case TRecordSeal::Unsealed:
      if (trustOld) break;
      throw EUnsealedRecord(RestoreRefusal(manager, index,
                                           L"it carries no seal: it was written by an older Pathmender, or its seal "
                                           L"was taken off. Restore it only if nobody else could change the store")
                                .Message());
  }
  if (!manager.RestoredTime(index).empty()) return TRestoreResult::AlreadyRestored;
  RestoreByType(manager, index, replace);
  return TRestoreResult::Restored;
}

// One damaged record costs only its own description: the others are still listed.
TRecordSummary SummaryOf(const TBackupsManager& manager, int32_t index) {
  TRecordSummary summary{index,
                         manager.Sections()[static_cast<size_t>(index)],
                         manager.ReadRecordString(index, L"Type"),
                         manager.ReadRecordString(index, L"Time"),
                         {},
                         manager.RestoredTime(index),
                         {}};
  try {
    summary.Description = manager.ReadRecordExactString(index, L"Desc");
  } catch (const EBackupStoreError& error) {
    summary.Damage = error.Message();
  }
  return summary;
}

}  // namespace

std::wstring RecordTypeText(const std::wstring& type) {
  const TRecordKind* kind = FindRecordKind(type);
  return kind != nullptr ? LangManager().Text(kind->TypeText) : type;
}

std::vector<TRecordSummary> RecordSummaries(const TBackupsManager& manager) {
  std::vector<TRecordSummary> records;
  for (int32_t index = 0; index < static_cast<int32_t>(manager.Sections().size()); ++index)
    records.push_back(SummaryOf(manager, index));
  return records;
}

std::vector<TRestoreOutcome> RestoreRecords(TBackupsManager& manager, std::vector<std::wstring> codes, bool replace,
                                            bool trustOld) {
  // Newest first, by the store's order, which is the order they were made;
  // a code it lacks is told first. A record that leaves the store with its
  // restore moves only the records after it, which are done by then.
  std::unordered_map<std::wstring, int32_t> indexes;
  for (size_t i = 0; i < manager.Sections().size(); ++i)
    indexes.emplace(manager.Sections()[i], static_cast<int32_t>(i));
  const auto position = [&indexes](const std::wstring& code) {
    const auto found = indexes.find(code);
    return found == indexes.end() ? INT32_MAX : found->second;
  };
  std::sort(codes.begin(), codes.end(), [&](const std::wstring& a, const std::wstring& b) {
    return position(a) != position(b) ? position(a) > position(b) : a < b;
  });
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  std::vector<TRestoreOutcome> outcomes;
  std::vector<size_t> unsaved;
  for (const std::wstring& code : codes) {
    TRecordSummary record{};
    record.Code = code;
    TExpected<TRestoreResult> result = [&]() -> TExpected<TRestoreResult> {
      try {
        const int32_t index = position(code);
        if (index == INT32_MAX)
          throw ERestoreError(L"Record " + code + L" cannot be restored: the store has no such record");
        record = SummaryOf(manager, index);
        return RestoreUnsaved(manager, index, replace, trustOld);
      } catch (...) {
        return TExpected<TRestoreResult>(std::current_exception());
      }
    }();
    if (result && *result == TRestoreResult::Restored) unsaved.push_back(outcomes.size());
    outcomes.push_back({std::move(record), std::move(result)});
  }
  if (unsaved.empty()) return outcomes;
  try {
    manager.Save();
  } catch (...) {
    const std::wstring why = ErrorText(std::current_exception());
    manager.DiscardChanges();
    for (const size_t i : unsaved)
      outcomes[i].Result = ERestoreError(L"Record " + outcomes[i].Record.Code +
                                         L" was put back, but the backup store could not be written to say so: " + why);
  }
  return outcomes;
}

void RestoreByType(TBackupsManager& manager, int32_t index, bool replace) {
  RequireRecordInStore(manager, index);
  const std::wstring type = manager.ReadRecordString(index, L"Type");
  const TRecordKind* kind = FindRecordKind(type);
  if (kind == nullptr)
    throw RestoreRefusal(manager, index, L"it is of a kind this program does not know (\"" + type + L"\")");
  kind->Restore(manager, index, replace);
  if (kind->StaysMarked) manager.MarkRestored(index);
}

void RestoreCleanerRecord(TBackupsManager& manager, int32_t index, bool replace) {
  const auto refuse = [&](const std::wstring& why) { throw RestoreRefusal(manager, index, why); };
  RunRecordRestore(manager, index, [&] {
    const TRecordKind* kind = FindRecordKind(manager.ReadRecordString(index, L"Type"));
    if (kind == nullptr || kind->Cleaner == nullptr) refuse(L"it was not written by a registry repair");
    const auto root = ReadRecordRootKey(manager, index);
    if (!root) refuse(L"it names no root key that a repair writes");
    const bool exact = manager.HasRecordKey(index, L"ExactKey");
    const std::wstring key = manager.ReadRecordExactString(index, L"Key");
    if (key.empty()) refuse(L"it names no key");
    // Records written before the view was kept, or with 0, act in the process's own view.
    const auto view = ReadRecordView(manager, index);
    if (!view) refuse(L"its view is neither 256 nor 512");
    const auto folder = manager.ExistingRecordFolder(index);
    if (!folder) refuse(L"its folder in backuped\\ is missing or is not its own");
    const std::unique_ptr<TCleanerRegistryProduct> product = kind->Cleaner(manager, index, *root, key, *view, exact);
    try {
      product->RestoreBackup(manager, index, *folder, exact);
    } catch (const EExistsAgain& error) {
      if (!replace) throw ExistsAgainRefusal(manager, index, error.Message());
      // What is there now is repaired away as a scan finding would be: recorded first, then deleted.
      const TRepairOutcome outcome = RepairWithBackups({product.get()}, manager).front();
      if (!outcome) refuse(L"what is there now could not be saved aside: " + outcome.Why());
      product->RestoreBackup(manager, index, *folder, exact);
    }
  });
}

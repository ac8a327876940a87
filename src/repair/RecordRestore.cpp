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
#include <unordered_map>

namespace {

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
  const std::wstring type = manager.ReadRecordString(index, L"Type");
  if (type == L"TCleanerRegKeyProduct" || type == L"TCleanerRegValueProduct") {
    RestoreCleanerRecord(manager, index, replace);
    manager.MarkRestored(index);
  } else if (type == L"TFileProduct") {
    TFileProduct::RestoreRecord(manager, index, replace);
  } else if (type == L"TRegStrDataProduct") {
    TRegStrDataProduct::RestoreRecord(manager, index, replace);
  } else if (type == L"TRegKeyProduct") {
    TRegKeyProduct::RestoreRecord(manager, index, replace);
  } else if (type == L"TTaskProduct") {
    TTaskProduct::RestoreRecord(manager, index, replace);
    manager.MarkRestored(index);
  } else {
    throw RestoreRefusal(manager, index, L"it is of a kind this program does not know (\"" + type + L"\")");
  }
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
  const std::pair<const wchar_t*, TTextId> names[] = {
      {L"TCleanerRegKeyProduct", TTextId::RegistryKey},
      {L"TCleanerRegValueProduct", TTextId::RegistryValue},
      {L"TFileProduct", TTextId::File},
      {L"TRegStrDataProduct", TTextId::RegistryStrData},
      {L"TRegKeyProduct", TTextId::RegistryKey},
      {L"TTaskProduct", TTextId::ScheduledTask},
  };
  for (const auto& [known, text] : names)
    if (type == known) return LangManager().Text(text);
  return type;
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

void RestoreCleanerRecord(TBackupsManager& manager, int32_t index, bool replace) {
  const auto refuse = [&](const std::wstring& why) { throw RestoreRefusal(manager, index, why); };
  RunRecordRestore(manager, index, [&] {
    const std::wstring type = manager.ReadRecordString(index, L"Type");
    const bool isKey = type == L"TCleanerRegKeyProduct";
    if (!isKey && type != L"TCleanerRegValueProduct") refuse(L"it was not written by a registry repair");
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
    std::unique_ptr<TCleanerRegistryProduct> product;
    if (isKey) {
      product = std::make_unique<TCleanerRegKeyProduct>(*root, key, *view);
    } else {
      if (!manager.HasRecordKey(index, L"Value") || (exact && !manager.HasRecordKey(index, L"ExactValue")))
        refuse(L"it is cut off before its value name");
      product =
          std::make_unique<TCleanerRegValueProduct>(*root, key, manager.ReadRecordExactString(index, L"Value"), *view);
    }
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

#include "RecordRestore.h"

#include "CleanerScanProduct.h"
#include "FileProduct.h"
#include "RegKeyProduct.h"
#include "RegStrDataProduct.h"

#include "common/Win32Error.h"
#include "core/LanguageManager.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace {

enum class TRestoreResult {
  Restored,
  // Put back by an earlier restore: a second would undo what came after it.
  AlreadyRestored,
};

// Restores record `index` by its "Type", leaving the store's change (the
// mark, or the record's removal) unsaved. A failure leaves no change of its
// own unsaved: what a replace records, it saves itself.
TRestoreResult RestoreUnsaved(TBackupsManager& manager, int32_t index, bool replace) {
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
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"TCleanerRegKeyProduct", L"Registry_key"},  {L"TCleanerRegValueProduct", L"Registry_value"},
      {L"TFileProduct", L"File"},                    {L"TRegStrDataProduct", L"Registry_str_data"},
      {L"TRegKeyProduct", L"Registry_key"},
  };
  for (const auto& [known, constant] : names)
    if (type == known) return LangManager().Constant(constant);
  return type;
}

std::vector<TRecordSummary> RecordSummaries(const TBackupsManager& manager) {
  std::vector<TRecordSummary> records;
  for (int32_t index = 0; index < static_cast<int32_t>(manager.Sections().size()); ++index)
    records.push_back(SummaryOf(manager, index));
  return records;
}

std::vector<TRestoreOutcome> RestoreRecords(TBackupsManager& manager, std::vector<std::wstring> codes,
                                            bool replace) {
  // Newest first, by the store's order, which is the order they were made;
  // a code it lacks is told first. A record that leaves the store with its
  // restore moves only the records after it, which are done by then.
  std::unordered_map<std::wstring, int32_t> indexes;
  for (size_t i = 0; i < manager.Sections().size(); ++i) indexes.emplace(manager.Sections()[i], static_cast<int32_t>(i));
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
    TRestoreOutcome outcome;
    outcome.Record.Code = code;
    try {
      const int32_t index = position(code);
      if (index == INT32_MAX) throw ERestoreError(L"Record " + code + L" cannot be restored: the store has no such record");
      outcome.Record = SummaryOf(manager, index);
      if (RestoreUnsaved(manager, index, replace) == TRestoreResult::Restored) {
        outcome.Result = TRestoreOutcome::TResult::Restored;
        unsaved.push_back(outcomes.size());
      } else {
        outcome.Result = TRestoreOutcome::TResult::AlreadyRestored;
      }
    } catch (const EExistsAgain&) {
      outcome.Result = TRestoreOutcome::TResult::ExistsAgain;
      outcome.Error = ErrorText(std::current_exception());
    } catch (...) {
      outcome.Error = ErrorText(std::current_exception());
    }
    outcomes.push_back(std::move(outcome));
  }
  if (unsaved.empty()) return outcomes;
  try {
    manager.Save();
  } catch (...) {
    const std::wstring why = ErrorText(std::current_exception());
    manager.DiscardChanges();
    for (const size_t i : unsaved) {
      outcomes[i].Result = TRestoreOutcome::TResult::Refused;
      outcomes[i].Error = L"Record " + outcomes[i].Record.Code +
                          L" was put back, but the backup store could not be written to say so: " + why;
    }
  }
  return outcomes;
}

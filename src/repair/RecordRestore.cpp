#include "RecordRestore.h"

#include "CleanerScanProduct.h"
#include "FileProduct.h"
#include "RegKeyProduct.h"
#include "RegStrDataProduct.h"

#include "common/Win32Error.h"
#include "core/LanguageManager.h"

#include <algorithm>
#include <functional>

void RestoreRecord(TBackupsManager& manager, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= manager.Sections().size())
    throw RestoreRefusal(index, L"the store has no such record");
  const std::wstring type = manager.ReadRecordString(index, L"Type");
  if (type == L"TCleanerRegKeyProduct" || type == L"TCleanerRegValueProduct") {
    RestoreCleanerRecord(manager, index);
    return;
  }
  if (type == L"TFileProduct") {
    TFileProduct::RestoreRecord(manager, index);
  } else if (type == L"TRegStrDataProduct") {
    TRegStrDataProduct::RestoreRecord(manager, index);
  } else if (type == L"TRegKeyProduct") {
    TRegKeyProduct::RestoreRecord(manager, index);
  } else {
    throw RestoreRefusal(index, L"it is of a kind this program does not know (\"" + type + L"\")");
  }
  manager.Save();
}

namespace {

// One damaged record costs only its own description: the others are still listed.
TRecordSummary SummaryOf(const TBackupsManager& manager, int32_t index) {
  TRecordSummary summary{index, manager.ReadRecordString(index, L"Type"), manager.ReadRecordString(index, L"Time"),
                         {}, {}};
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

std::vector<TRestoreOutcome> RestoreRecords(TBackupsManager& manager, std::vector<int32_t> indexes) {
  std::sort(indexes.begin(), indexes.end(), std::greater<>());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  std::vector<TRestoreOutcome> outcomes;
  for (const int32_t index : indexes) {
    TRestoreOutcome outcome;
    outcome.Record.Index = index;
    try {
      if (index >= 0 && static_cast<size_t>(index) < manager.Sections().size()) outcome.Record = SummaryOf(manager, index);
      RestoreRecord(manager, index);
      outcome.Restored = true;
    } catch (...) {
      // Whatever this record changed in the store stays unsaved: the next
      // record's save must not carry it.
      manager.DiscardChanges();
      outcome.Error = ErrorText(std::current_exception());
    }
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

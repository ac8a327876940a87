#include "ListScanProduct.h"

#include "app/LanguageManager.h"

#include <algorithm>

TListScanProduct::TListScanProduct(std::wstring storeFolder) : FStoreFolder(std::move(storeFolder)) {}

void TListScanProduct::Add(std::unique_ptr<TCleanerScanProduct> problem) { FProblems.push_back(std::move(problem)); }

std::wstring TListScanProduct::GetCaption() const {
  return FormatText(L"Registry problems: %d problems", {static_cast<int64_t>(FProblems.size())});
}

size_t TListScanProduct::FailedCount() const { return static_cast<size_t>(std::count(FRepaired.begin(), FRepaired.end(), false)); }

bool TListScanProduct::Fix() {
  TBackupsManager manager(FStoreFolder);
  FRepaired.assign(FProblems.size(), false);
  const auto between = [this] {
    if (OnBetweenProblems) OnBetweenProblems();
  };
  // Records are saved in batches that double in size: each save rewrites the
  // whole store, so one save per problem would cost time growing with the
  // square of their number. Every problem's record is on disk before its
  // key or value is deleted.
  size_t batch = 1;
  for (size_t first = 0; first < FProblems.size(); first += batch, batch *= 2) {
    const size_t end = std::min(FProblems.size(), first + batch);
    std::vector<size_t> recorded;
    for (size_t i = first; i < end; ++i) {
      switch (FProblems[i]->Backup(manager)) {
        case TBackupResult::NothingToDo: FRepaired[i] = true; break;
        case TBackupResult::Recorded: recorded.push_back(i); break;
        case TBackupResult::Failed: break;
      }
      between();
    }
    if (recorded.empty()) continue;
    try {
      manager.Save();
    } catch (const std::exception&) {
      // No record reached the disk: nothing of this batch may be deleted.
      manager.DiscardChanges();
      for (size_t i : recorded) FProblems[i]->AbandonBackup();
      continue;
    }
    std::vector<int32_t> uselessRecords;
    for (size_t i : recorded) {
      FRepaired[i] = FProblems[i]->Delete();
      if (!FRepaired[i] && !FProblems[i]->KeepRecordAfterFailedDelete())
        uselessRecords.push_back(FProblems[i]->RecordIndex());
      between();
    }
    if (uselessRecords.empty()) continue;
    std::sort(uselessRecords.rbegin(), uselessRecords.rend());
    for (int32_t index : uselessRecords) manager.RemoveRecord(index);
    try {
      manager.Save();
    } catch (const std::exception&) {
      // They stay: restoring one writes back a value that is still there.
      manager.DiscardChanges();
    }
  }
  return FailedCount() == 0;
}

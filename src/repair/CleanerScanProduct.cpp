#include "CleanerScanProduct.h"

#include "CleanerRegKeyProduct.h"
#include "CleanerRegValueProduct.h"
#include "common/TextCodec.h"

#include <algorithm>
#include <stdexcept>

bool TCleanerScanProduct::Fix(TBackupsManager& manager) { return RepairWithBackups({this}, manager).front(); }

std::vector<bool> RepairWithBackups(const std::vector<TCleanerScanProduct*>& problems, TBackupsManager& manager,
                                    const std::function<void()>& between) {
  std::vector<bool> repaired(problems.size(), false);
  const auto step = [&between] {
    if (between) between();
  };
  size_t batch = 1;
  for (size_t first = 0; first < problems.size(); first += batch, batch *= 2) {
    const size_t end = std::min(problems.size(), first + batch);
    std::vector<size_t> recorded;
    for (size_t i = first; i < end; ++i) {
      switch (problems[i]->Backup(manager)) {
        case TBackupResult::NothingToDo: repaired[i] = true; break;
        case TBackupResult::Recorded: recorded.push_back(i); break;
        case TBackupResult::Failed: break;
      }
      step();
    }
    if (recorded.empty()) continue;
    try {
      manager.Save();
    } catch (const std::exception&) {
      // No record reached the disk: nothing of this batch may be deleted.
      manager.DiscardChanges();
      for (size_t i : recorded) problems[i]->AbandonBackup();
      continue;
    }
    std::vector<int32_t> uselessRecords;
    for (size_t i : recorded) {
      repaired[i] = problems[i]->Delete();
      if (!repaired[i] && !problems[i]->KeepRecordAfterFailedDelete()) uselessRecords.push_back(problems[i]->RecordIndex());
      step();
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
  return repaired;
}

std::wstring TCleanerScanProduct::StartRecord(TBackupsManager& manager) {
  FRecordIndex = manager.AddRecord(TypeName(), GetDescription());
  const auto [path, code] = manager.GetRecordFolder();
  manager.SetRecordString(L"Time", BackupTimeText());
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(RootKey));
  manager.SetRecordString(L"Key", Key);
  return path;
}

void RestoreCleanerRecord(TBackupsManager& manager, int32_t index) {
  const std::wstring type = manager.ReadRecordString(index, L"Type");
  const auto root = RootKeyFromValue(static_cast<uint32_t>(manager.ReadRecordInteger(index, L"RootKey")));
  if (!root) throw std::runtime_error("record " + std::to_string(index) + " names no root key");
  const std::wstring key = manager.ReadRecordString(index, L"Key");
  // Records written before the view was kept act in the process's own view.
  const auto view = static_cast<TRegistryView>(manager.ReadRecordInteger(index, L"View")) & ViewBits;
  if (type == L"TCleanerRegKeyProduct") {
    TCleanerRegKeyProduct(*root, key, view).RestoreBackup(manager, index);
  } else if (type == L"TCleanerRegValueProduct") {
    TCleanerRegValueProduct(*root, key, manager.ReadRecordString(index, L"Value"), view).RestoreBackup(manager, index);
  } else {
    throw std::runtime_error("records of type " + WideToUtf8(type) + " are not restored here");
  }
}

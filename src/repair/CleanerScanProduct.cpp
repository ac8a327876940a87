#include "CleanerScanProduct.h"

#include "CleanerRegKeyProduct.h"
#include "CleanerRegValueProduct.h"
#include "common/TextCodec.h"
#include "core/Logger.h"

#include <algorithm>
#include <memory>

TRepairOutcome TCleanerScanProduct::Fix(TBackupsManager& manager) { return RepairWithBackups({this}, manager).front(); }

TBackupResult TCleanerScanProduct::BackupFailed(std::wstring reason) {
  FLastError = std::move(reason);
  return TBackupResult::Failed;
}

TDeleteResult TCleanerScanProduct::DeleteFailed(TDeleteResult result, std::wstring reason) {
  FLastError = std::move(reason);
  return result;
}

std::vector<TRepairOutcome> RepairWithBackups(const std::vector<TCleanerScanProduct*>& problems,
                                              TBackupsManager& manager, const std::function<void()>& between) {
  std::vector<TRepairOutcome> outcomes(problems.size());
  const auto step = [&between] {
    if (between) between();
  };
  size_t batch = 1;
  for (size_t first = 0; first < problems.size(); first += batch, batch *= 2) {
    const size_t end = std::min(problems.size(), first + batch);
    std::vector<size_t> recorded;
    for (size_t i = first; i < end; ++i) {
      const size_t recordsBefore = manager.Sections().size();
      TBackupResult result = TBackupResult::Failed;
      try {
        result = problems[i]->Backup(manager);
      } catch (const std::exception& error) {
        outcomes[i].Error = ErrorText(error);
      }
      switch (result) {
        case TBackupResult::NothingToDo: outcomes[i].Repaired = true; break;
        case TBackupResult::Recorded: recorded.push_back(i); break;
        case TBackupResult::Failed:
          if (outcomes[i].Error.empty()) outcomes[i].Error = problems[i]->LastError();
          // A record opened for a backup that failed holds nothing worth keeping.
          if (manager.Sections().size() > recordsBefore) manager.RemoveRecord(static_cast<int32_t>(recordsBefore));
          break;
      }
      step();
    }
    if (recorded.empty()) continue;
    try {
      manager.Save();
    } catch (const std::exception& error) {
      // No record reached the disk: nothing of this batch may be deleted.
      manager.DiscardChanges();
      for (size_t i : recorded) outcomes[i].Error = L"the backup store could not be written: " + ErrorText(error);
      continue;
    }
    std::vector<int32_t> uselessRecords;
    for (size_t i : recorded) {
      TDeleteResult result = TDeleteResult::Failed;
      try {
        result = problems[i]->Delete();
      } catch (const std::exception& error) {
        // What a key delete had removed before it raised is in its record: keep it.
        outcomes[i].Error = ErrorText(error);
        result = TDeleteResult::PartlyDeleted;
      }
      outcomes[i].Repaired = result == TDeleteResult::Deleted || result == TDeleteResult::AlreadyGone;
      if (!outcomes[i].Repaired && outcomes[i].Error.empty()) outcomes[i].Error = problems[i]->LastError();
      if (result == TDeleteResult::AlreadyGone || result == TDeleteResult::Failed)
        uselessRecords.push_back(problems[i]->RecordIndex());
      step();
    }
    if (uselessRecords.empty()) continue;
    std::sort(uselessRecords.rbegin(), uselessRecords.rend());
    for (int32_t index : uselessRecords) manager.RemoveRecord(index);
    try {
      manager.Save();
    } catch (const std::exception& error) {
      // They stay: restoring one writes back a value that is still there.
      manager.DiscardChanges();
      WriteLog(L"unneeded records stay: " + ErrorText(error), L"RepairWithBackups");
    }
  }
  return outcomes;
}

std::wstring TCleanerScanProduct::StartRecord(TBackupsManager& manager, TRootKey root, const std::wstring& key,
                                              TRegistryView view) {
  FRecordIndex = manager.AddRecord(TypeName(), GetDescription());
  const auto [path, code] = manager.GetRecordFolder();
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordInteger(L"RootKey", static_cast<int32_t>(root));
  manager.SetRecordExactString(L"Key", key);
  const TRegistryView ownView = sizeof(void*) == 8 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
  manager.SetRecordInteger(L"View", static_cast<int32_t>((view & ViewBits) ? (view & ViewBits) : ownView));
  return path;
}

void RestoreCleanerRecord(TBackupsManager& manager, int32_t index, bool replace) {
  const auto refuse = [&](const std::wstring& why) { throw RestoreRefusal(manager, index, why); };
  if (index < 0 || static_cast<size_t>(index) >= manager.Sections().size()) refuse(L"the store has no such record");
  try {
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
    std::unique_ptr<TCleanerScanProduct> product;
    if (isKey) {
      product = std::make_unique<TCleanerRegKeyProduct>(*root, key, *view);
    } else {
      if (!manager.HasRecordKey(index, L"Value") || (exact && !manager.HasRecordKey(index, L"ExactValue")))
        refuse(L"it is cut off before its value name");
      product = std::make_unique<TCleanerRegValueProduct>(*root, key, manager.ReadRecordExactString(index, L"Value"),
                                                          *view);
    }
    try {
      product->RestoreBackup(manager, index, *folder, exact);
    } catch (const EExistsAgain& error) {
      if (!replace) throw ExistsAgainRefusal(manager, index, error.Message());
      // What is there now is repaired away as a scan finding would be: recorded first, then deleted.
      const TRepairOutcome outcome = RepairWithBackups({product.get()}, manager).front();
      if (!outcome.Repaired) refuse(L"what is there now could not be saved aside: " + outcome.Error);
      product->RestoreBackup(manager, index, *folder, exact);
    }
  } catch (const ERestoreError&) {
    throw;
  } catch (const std::exception& error) {
    refuse(ErrorText(error));
  }
}

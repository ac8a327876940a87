#pragma once
// The repair run's steps one at a time, on a store in a test's own folder.
#include "repair/BackupsManagerUnit.h"
#include "repair/ScanProduct.h"
#include "support/TestFixtures.h"

#include <string>

inline TRepairOutcome Repair(TScanProduct& problem, const TTempFolder& store) {
  TBackupsManager manager(store.Path());
  return RepairWithBackup(problem, manager);
}

// Restores record 0 from the store as written on disk with the restore of
// the problem's class, and saves what is left.
template <typename TProblem>
void RestoreFirstRecord(const TTempFolder& store) {
  TBackupsManager manager(store.Path());
  TProblem::RestoreRecord(manager, 0);
  manager.Save();
}

inline bool PathExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

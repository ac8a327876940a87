#include "ScanProduct.h"

TRepairOutcome RepairWithBackup(TScanProduct& problem, TBackupsManager& manager) {
  try {
    if (problem.SaveBackup(manager)) manager.Save();
  } catch (...) {
    manager.DiscardChanges();
    return {false, ErrorText(std::current_exception())};
  }
  try {
    const bool repaired = problem.Fix();
    return {repaired, repaired ? std::wstring() : problem.LastError()};
  } catch (...) {
    return {false, ErrorText(std::current_exception())};
  }
}

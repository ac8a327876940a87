#pragma once
// TTaskProduct: a scheduled task that starts a program or script that is
// gone. Its repair deletes the task from the Task Scheduler once its record
// is on disk: the task's XML as the scheduler gives it (task.xml, UTF-16
// with its byte-order mark, as schtasks /xml takes it), its path and
// folder, and the account it runs as with its logon type. The restore
// registers it again from that XML and reads it back.
#include "CleanerScanProduct.h"
#include "TaskScheduler.h"

#include <cstdint>
#include <string>

class TTaskProduct : public TCleanerScanProduct {
public:
  // `command`: the action's command as registered; `reason`: its file that is gone.
  TTaskProduct(std::wstring taskPath, std::wstring command, bool disabled, TRegistryView view, std::wstring reason);

  // The constant "Scheduled_task", a blank and the task's path.
  std::wstring GetDescription() const override;
  std::wstring TypeName() const override { return L"TTaskProduct"; }
  TFindingFields Fields() const override;

  // Reads the task's definition and writes its record; nothing to do when
  // the task is gone.
  TExpected<TBackupResult> Backup(TBackupsManager& manager) override;
  // Deletes the task while it is as it was recorded.
  TDeletion Delete(TAccessListJournal& journal) override;

  // Registers the record's task again and marks nothing: the caller does.
  // Raises ERestoreError when the record is not sound, or when the task
  // does not read back as recorded (it is removed again), and EExistsAgain when a task of that path is
  // there with other XML, unless `replace`: then that task is first
  // repaired into a record of its own. The same task there again is the
  // restore.
  static void RestoreRecord(TBackupsManager& manager, int32_t index, bool replace = false);

  const std::wstring TaskPath;
  const std::wstring Command;
  const bool Disabled;

private:
  // What Backup read: Delete removes the task only while it still is this.
  TTaskDefinition FRecorded;
};

/*
 * Records, deletes and restores a scheduled task found by a scan. Backup reads the task's
 * definition, writes its XML as UTF-16 with a byte-order mark into the record folder, reads the
 * file back and stores its digest. Delete removes the task only while its XML still equals what
 * Backup read. RestoreRecord checks the record and its file against that digest, registers the
 * task again and compares what the scheduler keeps.
 */
#include "TaskProduct.h"

#include "common/Digest.h"
#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "core/LanguageManager.h"

namespace {

const wchar_t* const RecordType = L"TTaskProduct";
const wchar_t* const XmlFileName = L"task.xml";

std::optional<TASK_LOGON_TYPE> LogonTypeOf(int32_t number) {
  // Only numbers inside the scheduler's logon-type range are accepted; anything else gives none.
  if (number < TASK_LOGON_NONE || number > TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD) return std::nullopt;
  return static_cast<TASK_LOGON_TYPE>(number);
}

// The record's definition, once its file is proven to be what was written.
TTaskDefinition ReadRecordedDefinition(const TBackupsManager& manager, int32_t index, const std::wstring& folder) {
  const auto refuse = [&](const std::wstring& why) { return RestoreRefusal(manager, index, why); };
  const std::wstring file = folder + XmlFileName;
  const auto bytes = ReadOwnFile(file);
  if (!bytes) throw refuse(L"its file " + file + L" is missing");
  // The digest check comes before the bytes are decoded, so a changed file is refused before its
  // text is used.
  RequireRecordedBytes(manager, index, L"Data", *bytes, file);
  const TByteOrderMark mark = ReadByteOrderMark(*bytes);
  // An odd byte count, such as 7, cannot be whole UTF-16 text.
  if (mark.Encoding != TTextEncoding::Utf16Le || bytes->size() % 2 != 0)
    throw refuse(L"its file " + file + L" is not the UTF-16 text a task record writes");
  const auto logonType = LogonTypeOf(manager.ReadRecordInteger(index, L"LogonType"));
  if (!logonType) throw refuse(L"its logon type is none the Task Scheduler knows");
  // The byte-order mark, mark.Size bytes long, is cut off before decoding.
  return {DecodeText(std::string_view(*bytes).substr(mark.Size), mark.Encoding),
          manager.ReadRecordExactString(index, L"UserId"), *logonType};
}

}  // namespace

TTaskProduct::TTaskProduct(std::wstring taskPath, std::wstring command, bool disabled, TRegistryView view,
                           std::wstring reason)
    : TCleanerScanProduct(view, std::move(reason)),
      TaskPath(std::move(taskPath)),
      Command(std::move(command)),
      Disabled(disabled) {}

std::wstring TTaskProduct::GetDescription() const {
  return LangManager().Text(TTextId::ScheduledTask) + L" " + TaskPath;
}

TFindingFields TTaskProduct::Fields() const {
  return {"task", "task", "command", TaskPath, Command, std::nullopt, Disabled, std::nullopt};
}

TExpected<TBackupResult> TTaskProduct::Backup(TBackupsManager& manager) {
  const TTaskScheduler scheduler;
  auto definition = scheduler.ReadDefinition(TaskPath);
  // A task that is already gone leaves no record.
  if (!definition) return TBackupResult::NothingToDo;
  FRecordIndex = manager.AddRecord(TypeName(), GetDescription());
  const auto [folder, code] = manager.GetRecordFolder();
  manager.SetRecordString(L"BackupFolder", code);
  manager.SetRecordExactString(L"TaskPath", TaskPath);
  manager.SetRecordExactString(L"TaskFolder", SplitTaskPath(TaskPath).first);
  manager.SetRecordExactString(L"UserId", definition->UserId);
  manager.SetRecordInteger(L"LogonType", static_cast<int32_t>(definition->LogonType));
  const std::wstring file = folder + XmlFileName;
  const std::string bytes = EncodeUtf16WithMark(definition->Xml);
  WriteNewFile(file, bytes);
  // A file that cannot be read, or reads back different, fails the backup before its digest is
  // stored.
  if (ReadOwnFile(file) != bytes) return EUserError(L"its backup file does not read back as written");
  manager.SetRecordDigest(L"Data", DigestOfBytes(bytes, file));
  // Kept for Delete, which compares the task's present XML with it.
  FRecorded = *std::move(definition);
  return TBackupResult::Recorded;
}

TDeletion TTaskProduct::Delete(TAccessListJournal&) {
  try {
    const TTaskScheduler scheduler;
    const auto now = scheduler.ReadDefinition(TaskPath);
    if (!now) return TDeleteResult::AlreadyGone;
    // A task edited after its backup is left in place, since the record would not hold what gets
    // removed.
    if (now->Xml != FRecorded.Xml) return EUserError(L"it changed since its backup");
    // A task that is gone between the read and the delete counts as already gone.
    return scheduler.DeleteTask(TaskPath) ? TDeleteResult::Deleted : TDeleteResult::AlreadyGone;
  } catch (const EPathmenderError&) {
    // Nothing was deleted: the record is not needed.
    return TDeletion(std::current_exception());
  }
}

void TTaskProduct::RestoreRecord(TBackupsManager& manager, int32_t index, bool replace) {
  const auto refuse = [&](const std::wstring& why) { throw RestoreRefusal(manager, index, why); };
  RunRecordRestore(manager, index, [&] {
    if (manager.ReadRecordString(index, L"Type") != RecordType) refuse(L"it was not written by a task repair");
    const std::wstring path = manager.ReadRecordExactString(index, L"TaskPath");
    // A task path starts with a backslash and does not end with one: "\A" passes, while a lone "\"
    // or "\A\" is refused.
    if (path.size() < 2 || path[0] != L'\\' || path.back() == L'\\') refuse(L"it names no task");
    const auto folder = manager.ExistingRecordFolder(index);
    if (!folder) refuse(L"its folder in backuped\\ is missing or is not its own");
    const TTaskDefinition recorded = ReadRecordedDefinition(manager, index, *folder);
    const TTaskScheduler scheduler;
    if (const auto present = scheduler.ReadDefinition(path)) {
      if (present->Xml == recorded.Xml) return;
      if (!replace) throw ExistsAgainRefusal(manager, index, L"The task " + path);
      // The task there now goes through a repair of its own, in view 0, so it is recorded before
      // it is replaced; its outcome is the first of those returned.
      TTaskProduct current(path, {}, false, 0, {});
      const TRepairOutcome outcome = RepairWithBackups({&current}, manager).front();
      if (!outcome) refuse(L"the task there now could not be saved aside: " + outcome.Why());
    }
    // The scheduler's XML of the registered task must equal the record's, or the task is removed
    // again below.
    if (scheduler.RegisterNewTask(path, recorded) == recorded.Xml) return;
    // A task that is not the recorded one is no restore: Wine 8's scheduler,
    // for one, keeps no action of what it registers.
    scheduler.DeleteTask(path);
    refuse(L"the Task Scheduler does not keep the task as the record holds it, so it was removed again");
  });
}

/*
 * Wraps the Task Scheduler's COM interface for reading, walking, deleting and registering tasks by
 * path. A TTaskScheduler connects once in its constructor and then answers by full task path.
 * SplitTaskPath cuts the path into folder and name, OpenFolder turns not-found into none, and
 * every other failing call raises through CheckResult, naming the call and the task. ForEachTask
 * walks every folder depth first from the root, reading each task's path, enabled state and
 * command actions.
 */
#include "TaskScheduler.h"

#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

namespace {

// What the scheduler answers for a task or folder that is not there.
bool IsNotFound(HRESULT result) {
  // Both a missing task and a missing folder count.
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

TTaskAction ReadExecAction(IExecAction& action, const std::wstring& task) {
  TBstr path, arguments, folder;
  CheckResult(action.get_Path(path.Receive()), L"IExecAction::get_Path", task);
  CheckResult(action.get_Arguments(arguments.Receive()), L"IExecAction::get_Arguments", task);
  CheckResult(action.get_WorkingDirectory(folder.Receive()), L"IExecAction::get_WorkingDirectory", task);
  return {path.Text(), arguments.Text(), folder.Text()};
}

// Reads the path, the enabled state and every command action of one task; the path is read first
// so that later errors can name the task.
TRegisteredTaskInfo ReadTaskInfo(IRegisteredTask& task) {
  TBstr path;
  CheckResult(task.get_Path(path.Receive()), L"IRegisteredTask::get_Path", L"");
  TRegisteredTaskInfo info{path.Text(), true, {}};
  VARIANT_BOOL enabled = VARIANT_TRUE;
  CheckResult(task.get_Enabled(&enabled), L"IRegisteredTask::get_Enabled", info.Path);
  info.Enabled = enabled != VARIANT_FALSE;
  TComPtr<ITaskDefinition> definition;
  CheckResult(task.get_Definition(definition.Receive()), L"IRegisteredTask::get_Definition", info.Path);
  TComPtr<IActionCollection> actions;
  CheckResult(definition->get_Actions(actions.Receive()), L"ITaskDefinition::get_Actions", info.Path);
  LONG count = 0;
  CheckResult(actions->get_Count(&count), L"IActionCollection::get_Count", info.Path);
  // The scheduler's collections number their items from 1, so the loop runs from 1 through count.
  for (LONG i = 1; i <= count; ++i) {
    TComPtr<IAction> action;
    CheckResult(actions->get_Item(i, action.Receive()), L"IActionCollection::get_Item", info.Path);
    TASK_ACTION_TYPE type = TASK_ACTION_EXEC;
    CheckResult(action->get_Type(&type), L"IAction::get_Type", info.Path);
    // Only actions that run a program are read; every other action type is skipped.
    if (type != TASK_ACTION_EXEC) continue;
    TComPtr<IExecAction> exec;
    CheckResult(action->QueryInterface(__uuidof(IExecAction), exec.ReceiveVoid()), L"IAction::QueryInterface",
                info.Path);
    info.Actions.push_back(ReadExecAction(*exec.Get(), info.Path));
  }
  return info;
}

}  // namespace

std::pair<std::wstring, std::wstring> SplitTaskPath(const std::wstring& path) {
  // For example, "\A\B" splits into "\A" and "B", "\B" into "\" and "B", and a path with no
  // backslash lies in the root.
  const size_t last = path.find_last_of(L'\\');
  if (last == std::wstring::npos) return {L"\\", path};
  return {last == 0 ? L"\\" : path.substr(0, last), path.substr(last + 1)};
}

TTaskScheduler::TTaskScheduler() {
  // A connection to a scheduler whose service is stopped waits for an RPC
  // time-out first (ten seconds under Wine): the service manager knows at once.
  const TServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  const TServiceHandle service(manager ? ::OpenServiceW(manager.Get(), L"Schedule", SERVICE_QUERY_STATUS) : nullptr);
  SERVICE_STATUS status = {};
  // Only a service known to be in another state stops here; when the manager or the service cannot
  // be opened or queried, the connection is tried anyway.
  if (service && ::QueryServiceStatus(service.Get(), &status) && status.dwCurrentState != SERVICE_RUNNING)
    throw ETaskSchedulerStopped(L"the Task Scheduler service is not running");
  CheckResult(::CoCreateInstance(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                                 FService.ReceiveVoid()),
              L"CoCreateInstance(TaskScheduler)", L"");
  // This machine, as the user running us.
  const TVariant none;
  CheckResult(FService->Connect(none.Value(), none.Value(), none.Value(), none.Value()), L"ITaskService::Connect",
              L"the Task Scheduler");
}

std::optional<TComPtr<ITaskFolder>> TTaskScheduler::OpenFolder(const std::wstring& path) const {
  TComPtr<ITaskFolder> folder;
  const HRESULT result = FService->GetFolder(TBstr(path).Get(), folder.Receive());
  // A missing folder gives none; every other failure raises.
  if (IsNotFound(result)) return std::nullopt;
  CheckResult(result, L"ITaskService::GetFolder", path);
  return folder;
}

void TTaskScheduler::ForEachTask(const std::function<void(const TRegisteredTaskInfo&)>& visit,
                                 const std::function<bool()>& stop) const {
  const auto root = OpenFolder(L"\\");
  // A root that cannot be found yields no visits.
  if (root) WalkFolder(*root->Get(), visit, stop);
}

void TTaskScheduler::WalkFolder(ITaskFolder& folder, const std::function<void(const TRegisteredTaskInfo&)>& visit,
                                const std::function<bool()>& stop) const {
  TBstr path;
  CheckResult(folder.get_Path(path.Receive()), L"ITaskFolder::get_Path", L"");
  TComPtr<IRegisteredTaskCollection> tasks;
  // TASK_ENUM_HIDDEN takes hidden tasks in as well.
  CheckResult(folder.GetTasks(TASK_ENUM_HIDDEN, tasks.Receive()), L"ITaskFolder::GetTasks", path.Text());
  LONG count = 0;
  CheckResult(tasks->get_Count(&count), L"IRegisteredTaskCollection::get_Count", path.Text());
  for (LONG i = 1; i <= count; ++i) {
    // Stop is checked before each task and each subfolder, so a walk ends within one item once it
    // says stop; a folder's tasks come before its subfolders.
    if (stop()) return;
    TComPtr<IRegisteredTask> task;
    CheckResult(tasks->get_Item(TVariant(i).Value(), task.Receive()), L"IRegisteredTaskCollection::get_Item",
                path.Text());
    visit(ReadTaskInfo(*task.Get()));
  }
  TComPtr<ITaskFolderCollection> folders;
  CheckResult(folder.GetFolders(0, folders.Receive()), L"ITaskFolder::GetFolders", path.Text());
  // count is reused for the subfolders.
  CheckResult(folders->get_Count(&count), L"ITaskFolderCollection::get_Count", path.Text());
  for (LONG i = 1; i <= count; ++i) {
    if (stop()) return;
    TComPtr<ITaskFolder> subfolder;
    CheckResult(folders->get_Item(TVariant(i).Value(), subfolder.Receive()), L"ITaskFolderCollection::get_Item",
                path.Text());
    WalkFolder(*subfolder.Get(), visit, stop);
  }
}

std::optional<TTaskDefinition> TTaskScheduler::ReadDefinition(const std::wstring& path) const {
  const auto [folderPath, name] = SplitTaskPath(path);
  const auto folder = OpenFolder(folderPath);
  if (!folder) return std::nullopt;
  TComPtr<IRegisteredTask> task;
  const HRESULT result = (*folder)->GetTask(TBstr(name).Get(), task.Receive());
  // A missing folder or task gives none, not an error.
  if (IsNotFound(result)) return std::nullopt;
  CheckResult(result, L"ITaskFolder::GetTask", path);
  TTaskDefinition definition;
  TBstr xml;
  CheckResult(task->get_Xml(xml.Receive()), L"IRegisteredTask::get_Xml", path);
  definition.Xml = xml.Text();
  TComPtr<ITaskDefinition> parts;
  CheckResult(task->get_Definition(parts.Receive()), L"IRegisteredTask::get_Definition", path);
  TComPtr<IPrincipal> principal;
  CheckResult(parts->get_Principal(principal.Receive()), L"ITaskDefinition::get_Principal", path);
  TBstr user;
  // Wine's scheduler answers neither (E_NOTIMPL): the XML alone carries the
  // principal then, and registers it again as well.
  const HRESULT userResult = principal->get_UserId(user.Receive());
  // Only E_NOTIMPL is let pass; any other failure of either call raises.
  if (userResult != E_NOTIMPL) CheckResult(userResult, L"IPrincipal::get_UserId", path);
  definition.UserId = user.Text();
  const HRESULT logonResult = principal->get_LogonType(&definition.LogonType);
  if (logonResult == E_NOTIMPL)
    definition.LogonType = TASK_LOGON_NONE;
  else
    CheckResult(logonResult, L"IPrincipal::get_LogonType", path);
  return definition;
}

bool TTaskScheduler::DeleteTask(const std::wstring& path) const {
  const auto [folderPath, name] = SplitTaskPath(path);
  const auto folder = OpenFolder(folderPath);
  // Returns false when the folder or the task is not there, and true once the scheduler has
  // deleted the task.
  if (!folder) return false;
  const HRESULT result = (*folder)->DeleteTask(TBstr(name).Get(), 0);
  if (IsNotFound(result)) return false;
  CheckResult(result, L"ITaskFolder::DeleteTask", path);
  return true;
}

std::wstring TTaskScheduler::RegisterNewTask(const std::wstring& path, const TTaskDefinition& definition) const {
  const auto [folderPath, name] = SplitTaskPath(path);
  auto folder = OpenFolder(folderPath);
  if (!folder) {
    // The root is always there: not finding it is a failure like any other.
    TComPtr<ITaskFolder> root;
    CheckResult(FService->GetFolder(TBstr(L"\\").Get(), root.Receive()), L"ITaskService::GetFolder", L"\\");
    TComPtr<ITaskFolder> made;
    const TVariant noSecurity;
    CheckResult(root->CreateFolder(TBstr(folderPath).Get(), noSecurity.Value(), made.Receive()),
                L"ITaskFolder::CreateFolder", folderPath);
    folder = std::move(made);
  }
  // The record's account and logon type go in with the XML; no password is given.
  const TVariant user(definition.UserId), noPassword, noSecurity;
  TComPtr<IRegisteredTask> task;
  // TASK_CREATE registers the task as new; the scheduler's own XML of the result is read back and
  // returned, so the caller can compare it with what was given.
  CheckResult((*folder)->RegisterTask(TBstr(name).Get(), TBstr(definition.Xml).Get(), TASK_CREATE, user.Value(),
                                      noPassword.Value(), definition.LogonType, noSecurity.Value(), task.Receive()),
              L"ITaskFolder::RegisterTask", path);
  TBstr xml;
  CheckResult(task->get_Xml(xml.Receive()), L"IRegisteredTask::get_Xml", path);
  return xml.Text();
}

/*
 * Drives the Task Scheduler through its COM interface for the tests. Each public call opens its
 * own COM apartment, connects a fresh ITaskService and looks up the folder it needs by path.
 * StartTaskScheduler polls for a connection, running net start between rounds. TTestTaskFolder
 * creates a uniquely named folder under the root and registers tasks into it from XML. It
 * remembers their names, so its destructor can delete them and then the folder.
 */
#include "TaskFixture.h"

#include "TestFixtures.h"
#include "common/Com.h"
#include "common/HiddenCommand.h"

#include <taskschd.h>

#include <stdexcept>

namespace {

// A failed HRESULT becomes an exception naming the call, with the code as a signed decimal number.
void Check(HRESULT result, const char* what) {
  if (FAILED(result)) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

// Creation failure throws, but the Connect result is handed back unchecked, so SchedulerAnswers
// can read a failed connection as a plain no.
TComPtr<ITaskService> ConnectedService(HRESULT& result) {
  TComPtr<ITaskService> service;
  Check(::CoCreateInstance(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskService),
                           service.ReceiveVoid()),
        "CoCreateInstance(TaskScheduler)");
  // Empty variants connect to the local machine as the current user.
  const TVariant none;
  result = service->Connect(none.Value(), none.Value(), none.Value(), none.Value());
  return service;
}

TComPtr<ITaskFolder> Folder(const std::wstring& path) {
  const TComApartment apartment;
  HRESULT result = S_OK;
  const TComPtr<ITaskService> service = ConnectedService(result);
  Check(result, "ITaskService::Connect");
  TComPtr<ITaskFolder> folder;
  Check(service->GetFolder(TBstr(path).Get(), folder.Receive()), "ITaskService::GetFolder");
  return folder;
}

bool SchedulerAnswers() {
  const TComApartment apartment;
  HRESULT result = S_OK;
  ConnectedService(result);
  return SUCCEEDED(result);
}

void RunNet(const wchar_t* command) {
  // The command runs with a 60-second limit. Any end other than Finished throws; net's exit code
  // is not examined.
  const TCommandResult result = RunHiddenCommand(L"", command, 60000);
  if (result.End != TCommandEnd::Finished) throw std::runtime_error("net did not finish");
}

}  // namespace

void StartTaskScheduler() {
  // Wine's first net start in a new session may find the service database
  // still locked by services.exe starting up, and starts nothing: asked again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (SchedulerAnswers()) return;
    RunNet(L"net start schedule");
    for (int i = 0; i < 30 && !SchedulerAnswers(); ++i) ::Sleep(100);
  }
  if (!SchedulerAnswers()) throw std::runtime_error("the Task Scheduler does not answer after net start schedule");
}

// Action texts go into the XML exactly as given, with no escaping.
std::wstring TestTaskXml(const std::vector<TTestTaskAction>& actions, bool enabled, bool hidden) {
  std::wstring xml =
      L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
      L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
      L"  <RegistrationInfo>\n    <Description>Pathmender test task</Description>\n  </RegistrationInfo>\n"
      L"  <Triggers>\n    <TimeTrigger>\n      <StartBoundary>2035-01-01T03:00:00</StartBoundary>\n"
      L"    </TimeTrigger>\n  </Triggers>\n"
      L"  <Settings>\n    <Enabled>" +
      std::wstring(enabled ? L"true" : L"false") + L"</Enabled>\n    <Hidden>" + (hidden ? L"true" : L"false") +
      L"</Hidden>\n  </Settings>\n  <Actions Context=\"Author\">\n";
  for (const TTestTaskAction& action : actions) {
    // Each action becomes one Exec element; an empty argument string or working directory leaves
    // that element out.
    xml += L"    <Exec>\n      <Command>" + action.Command + L"</Command>\n";
    if (!action.Arguments.empty()) xml += L"      <Arguments>" + action.Arguments + L"</Arguments>\n";
    if (!action.WorkingDirectory.empty())
      xml += L"      <WorkingDirectory>" + action.WorkingDirectory + L"</WorkingDirectory>\n";
    xml += L"    </Exec>\n";
  }
  return xml + L"  </Actions>\n</Task>\n";
}

TTestTaskFolder::TTestTaskFolder() : FPath(L"\\PathmenderTests-" + UniqueTestName()) {
  StartTaskScheduler();
  const TComApartment apartment;
  TComPtr<ITaskFolder> made;
  const TVariant noSecurity;
  Check(Folder(L"\\")->CreateFolder(TBstr(FPath).Get(), noSecurity.Value(), made.Receive()),
        "ITaskFolder::CreateFolder");
}

TTestTaskFolder::~TTestTaskFolder() {
  // Cleanup errors are swallowed so the destructor never throws.
  try {
    StartTaskScheduler();
    const TComApartment apartment;
    const TComPtr<ITaskFolder> folder = Folder(FPath);
    // Tasks are deleted by their remembered names rather than by listing the folder, and each
    // call's result is ignored.
    for (const std::wstring& name : FNames) folder->DeleteTask(TBstr(name).Get(), 0);
    Folder(L"\\")->DeleteFolder(TBstr(FPath).Get(), 0);
  } catch (const std::exception&) {
    // A test that failed half-way leaves its folder; the prefix is thrown away.
  }
}

std::wstring TTestTaskFolder::Register(const std::wstring& name, const std::wstring& xml) {
  // The name is recorded before registering, so it is also tried at cleanup when registration
  // fails. A name registered twice is listed twice.
  FNames.push_back(name);
  const TComApartment apartment;
  TComPtr<IRegisteredTask> task;
  const TVariant none;
  // TASK_CREATE_OR_UPDATE replaces a task of the same name. TASK_LOGON_INTERACTIVE_TOKEN runs the
  // task as the logged-on user without storing a password.
  Check(Folder(FPath)->RegisterTask(TBstr(name).Get(), TBstr(xml).Get(), TASK_CREATE_OR_UPDATE, none.Value(),
                                    none.Value(), TASK_LOGON_INTERACTIVE_TOKEN, none.Value(), task.Receive()),
        "ITaskFolder::RegisterTask");
  return TaskPath(name);
}

std::wstring TTestTaskFolder::Xml(const std::wstring& name) const {
  const TComApartment apartment;
  TComPtr<IRegisteredTask> task;
  // A task that cannot be fetched gives an empty string, while a failure reading its XML throws.
  if (FAILED(Folder(FPath)->GetTask(TBstr(name).Get(), task.Receive()))) return {};
  TBstr xml;
  Check(task->get_Xml(xml.Receive()), "IRegisteredTask::get_Xml");
  return xml.Text();
}

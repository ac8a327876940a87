#include "TasksScannerUnit.h"

#include "CommandLine.h"
#include "common/Environment.h"
#include "common/Win32Error.h"
#include "core/Logger.h"
#include "repair/TaskProduct.h"

#include <optional>

namespace {

// A working folder as the reader takes it: expanded, without a trailing backslash.
std::wstring WorkingFolderOf(const TTaskAction& action) {
  std::wstring folder = ExpandEnvironment(action.WorkingDirectory);
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

}  // namespace

void TTasksScanner::Scan() {
  if (GetRegistryViewFlag() != 0) return;
  std::optional<TTaskScheduler> scheduler;
  try {
    scheduler.emplace();
  } catch (const EComError& error) {
    const std::wstring line =
        L"Scheduled tasks were not examined: the Task Scheduler does not answer (" + ResultText(error.Result()) + L")";
    WriteLog(line, L"TTasksScanner.Scan");
    OnNotice(line);
    return;
  }
  const TCommandLineReader reader(*FileSystem);
  scheduler->ForEachTask(
      [&](const TRegisteredTaskInfo& task) {
        OnProgress(task.Path);
        for (const TTaskAction& action : task.Actions) {
          const std::wstring command = action.Command();
          const auto gone = reader.Read(command, {{}, WorkingFolderOf(action)}).GoneFile();
          // One finding a task: its repair removes the whole task.
          if (gone && Reported->FirstTime(L"task:" + task.Path)) {
            OnProblemFound(std::make_unique<TTaskProduct>(task.Path, command, !task.Enabled, 0, *gone));
            return;
          }
        }
      },
      IsStopRequested);
}

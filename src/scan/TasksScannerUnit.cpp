#include "TasksScannerUnit.h"

#include "common/Environment.h"
#include "common/Paths.h"
#include "common/Win32Error.h"
#include "core/Logger.h"
#include "repair/TaskProduct.h"

namespace {

// A working folder as the reader takes it: expanded, without a trailing backslash.
std::wstring WorkingFolderOf(const TTaskAction& action) {
  return WithoutTrailingBackslash(ExpandEnvironment(action.WorkingDirectory));
}

}  // namespace

std::optional<std::pair<std::wstring, std::wstring>> GoneAction(const TRegisteredTaskInfo& task,
                                                                const TCommandLineReader& reader) {
  for (const TTaskAction& action : task.Actions) {
    const std::wstring command = action.Command();
    TCommandContext context;
    context.WorkingFolder = WorkingFolderOf(action);
    if (const auto gone = reader.Read(command, context).GoneFile())
      return std::make_pair(command, *gone);
  }
  return std::nullopt;
}

void TTasksScanner::Scan() {
  if (PassView != 0) return;
  const TCommandLineReader reader(*FileSystem);
  try {
    const TTaskScheduler scheduler;
    scheduler.ForEachTask(
        [&](const TRegisteredTaskInfo& task) {
          OnProgress(task.Path);
          // One finding a task: its repair removes the whole task.
          const auto gone = GoneAction(task, reader);
          if (gone && Reported->FirstTime(L"task:" + task.Path))
            OnProblemFound(std::make_unique<TTaskProduct>(task.Path, gone->first, !task.Enabled, 0, gone->second));
        },
        IsStopRequested);
  } catch (const EPathmenderError& error) {
    // Not running, or (Wine 8) not telling its tasks: what was found stays found.
    const std::wstring line =
        L"Scheduled tasks were not examined whole: the Task Scheduler does not answer (" + error.Message() + L")";
    WriteLog(line);
    OnNotice(line);
  }
}

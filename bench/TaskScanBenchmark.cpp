// Times the scheduled tasks area over many registered tasks: their
// registration, a bare read of every task through the scheduler, the area's
// scan (the same read, each action judged by the command-line reader), and
// their removal.
//
//   task-scan-benchmark [COUNT]   COUNT tasks (1000 by default) in \PathmenderBench,
//                                 one in ten starting a program that is gone
// Prints one line a step: its name, seconds, and what it counted.
#include "BenchClock.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "repair/TaskScheduler.h"
#include "scan/TasksScannerUnit.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr wchar_t Folder[] = L"\\PathmenderBench";

std::wstring TaskXml(const std::wstring& program) {
  return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
         L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
         L"  <Triggers><TimeTrigger><StartBoundary>2035-01-01T03:00:00</StartBoundary></TimeTrigger></Triggers>\n"
         L"  <Actions Context=\"Author\"><Exec><Command>" +
         program + L"</Command><Arguments>/update</Arguments></Exec></Actions>\n</Task>\n";
}

// The service may still be starting (Wine starts it on net start schedule).
std::optional<TTaskScheduler> ConnectWhenAnswering() {
  for (int attempt = 0;; ++attempt) {
    try {
      return std::make_optional<TTaskScheduler>();
    } catch (const EComError& error) {
      if (attempt == 300) {
        std::fwprintf(stderr, L"%ls\n", error.Message().c_str());
        return std::nullopt;
      }
      ::Sleep(100);
    }
  }
}

void Report(const char* step, LARGE_INTEGER start, const std::string& counts) {
  std::printf("%s seconds=%.2f %s\n", step, Seconds(start), counts.c_str());
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 1000;
  const auto scheduler = ConnectWhenAnswering();
  if (!scheduler) return 1;
  const std::wstring present = L"C:\\windows\\system32\\notepad.exe";
  const std::wstring gone = L"C:\\PathmenderBench\\gone\\updater.exe";

  LARGE_INTEGER start = Now();
  for (int i = 0; i < count; ++i)
    scheduler->RegisterNewTask(std::wstring(Folder) + L"\\Task" + std::to_wstring(i),
                               {TaskXml(i % 10 == 0 ? gone : present), {}, TASK_LOGON_NONE});
  Report("register", start, "tasks=" + std::to_string(count));

  for (int round = 1; round <= 2; ++round) {
    start = Now();
    size_t tasks = 0, actions = 0;
    try {
      scheduler->ForEachTask(
          [&](const TRegisteredTaskInfo& task) {
            ++tasks;
            actions += task.Actions.size();
          },
          [] { return false; });
    } catch (const EComError& error) {
      // Wine 8 lists no task: what was read up to there is still counted.
      std::fwprintf(stderr, L"%ls\n", error.Message().c_str());
    }
    Report("read", start, "tasks=" + std::to_string(tasks) + " actions=" + std::to_string(actions));

    start = Now();
    TTasksScanner scanner;
    size_t findings = 0;
    scanner.OnProblemFound = [&findings](std::unique_ptr<TCleanerScanProduct>) { ++findings; };
    scanner.OnProgress = [](const std::wstring&) {};
    scanner.OnNotice = [](const std::wstring& text) { std::fwprintf(stderr, L"%ls\n", text.c_str()); };
    scanner.IsStopRequested = [] { return false; };
    scanner.Scan();
    Report("scan", start, "findings=" + std::to_string(findings));
  }

  start = Now();
  for (int i = 0; i < count; ++i) scheduler->DeleteTask(std::wstring(Folder) + L"\\Task" + std::to_wstring(i));
  Report("remove", start, "tasks=" + std::to_string(count));
  return 0;
}

#pragma once
// Scheduled tasks of a test, registered through the Task Scheduler's own
// interface in a fresh folder that goes with its tasks when the test ends.
#include <string>
#include <vector>

// Windows always runs the scheduler's service; Wine starts it only when
// asked. Returns once the scheduler answers.
void StartTaskScheduler();

struct TTestTaskAction {
  std::wstring Command;
  std::wstring Arguments;
  std::wstring WorkingDirectory;
};

// A task's XML: one time trigger, far ahead, and the program actions.
std::wstring TestTaskXml(const std::vector<TTestTaskAction>& actions, bool enabled = true, bool hidden = false);

class TTestTaskFolder {
public:
  // \PathmenderTests-<unique>; starts the scheduler first.
  TTestTaskFolder();
  TTestTaskFolder(const TTestTaskFolder&) = delete;
  TTestTaskFolder& operator=(const TTestTaskFolder&) = delete;
  ~TTestTaskFolder();

  const std::wstring& Path() const noexcept { return FPath; }
  std::wstring TaskPath(const std::wstring& name) const { return FPath + L"\\" + name; }
  // Registers the task, replacing one of that name; returns its path.
  std::wstring Register(const std::wstring& name, const std::wstring& xml);
  // The task's XML as the scheduler keeps it; empty when there is none.
  std::wstring Xml(const std::wstring& name) const;

private:
  std::wstring FPath;
  // Its tasks, deleted by name at the end: Wine 8's scheduler lists none.
  std::vector<std::wstring> FNames;
};

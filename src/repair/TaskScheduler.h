#pragma once
// The Task Scheduler through its own COM interface: the registered tasks of
// every folder, hidden ones too, and what a task's repair and restore need.
// Every failed call raises EComError with the scheduler's own result; one
// that does not answer (its service stopped, SCHED_E_SERVICE_NOT_RUNNING)
// fails when the object is made.
#include "common/Com.h"
#include "common/Win32Error.h"

#include <taskschd.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A program action of a task, as registered (variables unexpanded).
struct TTaskAction {
  std::wstring Path;
  std::wstring Arguments;
  std::wstring WorkingDirectory;
  // The program and its arguments as one command line.
  std::wstring Command() const { return Arguments.empty() ? Path : Path + L" " + Arguments; }
};

struct TRegisteredTaskInfo {
  std::wstring Path;  // \Vendor\Updater; a task of the root folder is \Updater
  bool Enabled = true;
  // The program actions only: mail, message and COM handler actions start no file.
  std::vector<TTaskAction> Actions;
};

// What registers a task again as it was: its XML as the scheduler gave it,
// and the account it runs as, which the XML alone does not carry for every
// logon type.
struct TTaskDefinition {
  std::wstring Xml;
  std::wstring UserId;
  TASK_LOGON_TYPE LogonType = TASK_LOGON_NONE;
};

// The Task Scheduler's service is not running: there is nobody to ask.
class ETaskSchedulerStopped : public EUserError {
public:
  using EUserError::EUserError;
};

class TTaskScheduler {
public:
  // Connects to this machine's scheduler; ETaskSchedulerStopped when its
  // service is not running.
  TTaskScheduler();

  // Every registered task, folder by folder from \, its subfolders after
  // its own tasks; stops early when `stop` answers true.
  void ForEachTask(const std::function<void(const TRegisteredTaskInfo&)>& visit,
                   const std::function<bool()>& stop) const;
  // None when there is no task at the path.
  std::optional<TTaskDefinition> ReadDefinition(const std::wstring& path) const;
  // False when there was no task at the path.
  bool DeleteTask(const std::wstring& path) const;
  // Registers the definition as a new task at the path, making its folder
  // when it is gone; never replaces a task. Returns the XML the scheduler
  // keeps of it.
  std::wstring RegisterNewTask(const std::wstring& path, const TTaskDefinition& definition) const;

private:
  // None when the folder is not there.
  std::optional<TComPtr<ITaskFolder>> OpenFolder(const std::wstring& path) const;
  void WalkFolder(ITaskFolder& folder, const std::function<void(const TRegisteredTaskInfo&)>& visit,
                  const std::function<bool()>& stop) const;

  TComApartment FApartment;
  TComPtr<ITaskService> FService;
};

// The folder and the name of a task's path: \Vendor\Updater gives \Vendor
// and Updater, \Updater gives \ and Updater.
std::pair<std::wstring, std::wstring> SplitTaskPath(const std::wstring& path);

#pragma once
// The scheduled tasks of every folder of the Task Scheduler, hidden ones
// too: a program action whose program, or the script its host runs, is
// gone. Tasks belong to no registry view, so they are read in the pass of
// the process's own view only. A scheduler that does not answer, or does
// not tell its tasks, is told through OnNotice in one line, and the scan
// goes on without this area.
#include "CommandLine.h"
#include "Scanners.h"
#include "repair/TaskScheduler.h"

#include <optional>
#include <string>
#include <utility>

class TTasksScanner : public TScanner {
public:
  void Scan() override;
};

// The first action of the task that starts a gone file: its command and that file.
std::optional<std::pair<std::wstring, std::wstring>> GoneAction(const TRegisteredTaskInfo& task,
                                                                const TCommandLineReader& reader);

#pragma once
// The scheduled tasks of every folder of the Task Scheduler, hidden ones
// too: a program action whose program, or the script its host runs, is
// gone. Tasks belong to no registry view, so they are read in the pass of
// the process's own view only. A scheduler that does not answer is told
// through OnNotice, and the scan goes on without this area.
#include "Scanners.h"

class TTasksScanner : public TScanner {
public:
  void Scan() override;
};

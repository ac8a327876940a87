#pragma once
// The running processes for the report, from the first of three sources
// that works: the WMI command-line tool, WMI itself, the process list of
// the system.
#include "ReportUtils.h"

// "Processes:", then the lines of the first source that works.
void WriteProcessList(const TReportSink& sink);

// The sources one by one, each true when it worked; the lines of a source
// that failed half-way stay.
bool WriteProcessesByTool(const TReportSink& sink);
bool WriteProcessesByWmi(const TReportSink& sink);
bool WriteProcessesByEnumeration(const TReportSink& sink);

// How long the WMI command-line tool may run before it is ended.
constexpr DWORD ProcessToolTimeout = 60000;

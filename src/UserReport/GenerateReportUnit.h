#pragma once
// The system report a support engineer reads: header and fifty sections.
#include "ReportFrame.h"

#include <span>

// The sections in the order of the report.
std::span<const TReportSection> SystemReportSections();

// Writes the whole report through the sink. Only reads: nothing of the
// machine is changed but the helper programs' temporary files, which go
// again. Uses COM on the calling thread.
void GenerateSystemReport(const TReportSink& sink, const TReportProgress& progress = {});

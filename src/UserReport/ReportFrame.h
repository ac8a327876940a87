#pragma once
// The frame of the system report: its header, the run of its sections with
// one empty line before each, and the file it is saved to.
#include "ReportUtils.h"
#include "common/WindowsVersion.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

struct TReportSection {
  const wchar_t* Name;
  void (*Write)(const TReportSink& sink);
};

// Told before each section: its number (from 1), the count, its name.
using TReportProgress = std::function<void(size_t number, size_t count, const std::wstring& name)>;

// The name of a Windows version; empty for one this program does not know.
// serverR2 is the SM_SERVERR2 metric, nativeArchitecture the processor
// architecture of GetNativeSystemInfo.
std::wstring WindowsVersionName(const TWindowsVersion& version, int serverR2, WORD nativeArchitecture);

// The generator's line, the time of the report and the Windows lines.
void WriteReportHeader(const TReportSink& sink);

// Each section after an empty line. A section that fails writes one line
// naming the error, and the next section follows: one odd entry of a
// machine must not cost the support engineer the rest of the report.
void WriteReportSections(std::span<const TReportSection> sections, const TReportSink& sink,
                         const TReportProgress& progress = {});

// The lines in the system's ANSI code page (what it cannot hold becomes
// '?'), each ending with CR LF, without a byte-order mark; written to a
// temporary file beside the target and moved over it, so a failure never
// leaves half a report. Raises EWin32Error when it cannot be written.
void SaveReportFile(const std::wstring& path, const std::vector<std::wstring>& lines);

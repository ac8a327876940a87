#pragma once
// The frame of the system report: its header, the run of its sections with
// one empty line before each, and the file it is saved to.
#include "ReportUtils.h"
#include "common/FileIO.h"
#include "common/UniqueHandle.h"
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

// The report file, written as the report is made: its lines in the
// system's ANSI code page (what it cannot hold becomes '?'), each ending
// with CR LF, without a byte-order mark. They go to a temporary file beside
// the target, a line once the next begins, so a report of any size costs
// little memory; Save moves the file over the target, and a report that is
// not saved leaves nothing behind. Raises EWin32Error when it cannot be
// written.
class TReportFile {
public:
  explicit TReportFile(std::wstring path);
  TReportFile(const TReportFile&) = delete;
  TReportFile& operator=(const TReportFile&) = delete;

  // A sink over the file; it must not outlive it.
  TAddLine Sink();
  void Save();

private:
  void AddLine(const std::wstring& text, bool newLine);
  void WriteLine();
  void Flush();

  std::wstring FPath;
  TTemporaryFile FTemporary;
  TFileHandle FFile;
  std::wstring FLine;
  bool FHasLine = false;
  std::string FPending;
};

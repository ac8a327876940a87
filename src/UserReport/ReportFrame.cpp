/*
 * Builds the report text: a header with the time and the Windows version, then each section in
 * turn, all written through a sink into TReportFile. TReportFile keeps the last line open so later
 * text can extend it, converts finished lines to ANSI, buffers them and writes them to a temporary
 * file that Save moves over the target only at the end. A section that throws gets a "stopped"
 * line, and the sections after it still run.
 */
#include "ReportFrame.h"

#include "common/FileIO.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"

#include <exception>

namespace {

// Today in the user's short date format and now in the user's long time format.
std::wstring ReportDateAndTime() {
  wchar_t date[128] = {};
  wchar_t time[128] = {};
  // A failed format leaves that part empty rather than failing the header.
  if (::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 128) <= 0) date[0] = L'\0';
  if (::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 128) <= 0) time[0] = L'\0';
  return std::wstring(date) + L" " + time;
}

std::wstring ServerTenName(DWORD build) {
  if (build >= 26100) return L"Windows Server 2025";
  if (build >= 20348) return L"Windows Server 2022";
  if (build >= 17763) return L"Windows Server 2019";
  return L"Windows Server 2016";
}

}  // namespace

std::wstring WindowsVersionName(const TWindowsVersion& version, int serverR2, WORD nativeArchitecture) {
  const bool client = version.Workstation;
  // Major and minor form one key: 6.1 gives 61, which is "Windows 7" on a workstation; 10.0 gives
  // 100.
  switch (version.Major * 10 + version.Minor) {
    case 50: return L"Windows 2000";
    case 51: return L"Windows XP";
    case 52:
      // A nonzero SM_SERVERR2 value decides 5.2 before the workstation test does.
      if (serverR2 != 0) return L"Windows Server 2003 R2";
      if (client && nativeArchitecture != PROCESSOR_ARCHITECTURE_INTEL) return L"Windows XP x64";
      return L"Windows Server 2003";
    case 60: return client ? L"Windows Vista" : L"Windows Server 2008";
    case 61: return client ? L"Windows 7" : L"Windows Server 2008 R2";
    case 62: return client ? L"Windows 8" : L"Windows Server 2012";
    case 63: return client ? L"Windows 8.1" : L"Windows Server 2012 R2";
    case 100:
      // Windows 11 kept the version number 10.0; only the build tells.
      if (client) return version.Build >= 22000 ? L"Windows 11" : L"Windows 10";
      return ServerTenName(version.Build);
    // An unknown version leaves the "Operating system:" line with no name.
    default: return {};
  }
}

void WriteReportHeader(const TReportSink& sink) {
  sink.AddLine(L"Corvanti report generator");
  // The formats are the user's settings, which any program may change.
  sink.AddLine(L"Report generated " + EscapeControls(ReportDateAndTime()));
  const TWindowsVersion version = RunningWindowsVersion();
  SYSTEM_INFO native = {};
  ::GetNativeSystemInfo(&native);
  sink.AddLine(L"Operating system: " +
               WindowsVersionName(version, ::GetSystemMetrics(SM_SERVERR2), native.wProcessorArchitecture));
  sink.AddLine(L"Service pack:     " +
               (version.ServicePackMajor == 0 ? std::wstring() : L"SP" + std::to_wstring(version.ServicePackMajor)));
}

void WriteReportSections(std::span<const TReportSection> sections, const TReportSink& sink,
                         const TReportProgress& progress) {
  size_t number = 0;
  for (const TReportSection& section : sections) {
    ++number;
    // The number counts from 1, so the second of five sections reports 2 and 5.
    if (progress) progress(number, sections.size(), section.Name);
    sink.AddLine(L"");
    try {
      section.Write(sink);
    } catch (const EReportError& error) {
      // Escaping keeps a message with line breaks on this one line.
      sink.AddLine(L"Section \"" + std::wstring(section.Name) + L"\" stopped: " + EscapeControls(error.Message()));
    } catch (...) {
      sink.AddLine(L"Section \"" + std::wstring(section.Name) + L"\" stopped: " +
                   EscapeControls(ErrorText(std::current_exception())));
    }
  }
}

TReportFile::TReportFile(std::wstring path) : FPath(std::move(path)), FTemporary(FPath) {
  // TRUNCATE_EXISTING fails unless the temporary file already exists; share mode 0 keeps other
  // programs out until Save.
  FFile.Reset(::CreateFileW(FTemporary.Path().c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!FFile) ThrowLastError(L"CreateFileW", FTemporary.Path());
}

TAddLine TReportFile::Sink() {
  return [this](const std::wstring& text, bool newLine) { AddLine(text, newLine); };
}

void TReportFile::AddLine(const std::wstring& text, bool newLine) {
  // The last line may still grow; it is written once the next one begins.
  if (newLine || !FHasLine) {
    if (FHasLine) WriteLine();
    FLine = text;
    FHasLine = true;
  } else {
    FLine += text;
  }
}

void TReportFile::WriteLine() {
  FPending += WideToAnsi(FLine);
  FPending += "\r\n";
  // Lines are gathered into writes of about 1 MiB, not one write per line.
  if (FPending.size() >= 1024 * 1024) Flush();
}

void TReportFile::Flush() {
  DWORD written = 0;
  if (!::WriteFile(FFile.Get(), FPending.data(), static_cast<DWORD>(FPending.size()), &written, nullptr))
    ThrowLastError(L"WriteFile", FTemporary.Path());
  FPending.clear();
}

void TReportFile::Save() {
  // FHasLine is cleared so the held line is not written a second time.
  if (FHasLine) WriteLine();
  FHasLine = false;
  Flush();
  if (!::FlushFileBuffers(FFile.Get())) ThrowLastError(L"FlushFileBuffers", FTemporary.Path());
  // The handle is closed before the move because it was opened without sharing.
  FFile.Reset();
  FTemporary.MoveOver(FPath);
}

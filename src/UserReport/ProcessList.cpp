/*
 * Lists the running processes into the report sink, trying three sources in turn and stopping at
 * the first that reports success: the wmic tool writing to a file in the common application data
 * folder, WMI instance enumeration, and the system's process ids with their program files. Each
 * source catches standard exceptions, logs them and returns false so that the next one is tried.
 */
#include "ProcessList.h"

#include "WbemScripting_TLB.h"
#include "common/HiddenCommand.h"
#include "common/Processes.h"
#include "common/TextCodec.h"
#include "core/Logger.h"

#include <exception>

bool WriteProcessesByTool(const TReportSink& sink) {
  try {
    const std::wstring output = sink.Folders().CommonAppData + L"\\ProcessList.txt";
    const std::wstring command = L"wmic.exe /OUTPUT:\"" + output + L"\" PROCESS get Caption,Commandline";
    // A list left by an earlier run must not pass for this one's.
    ::DeleteFileW(output.c_str());
    // A command that does not succeed sends WriteProcessList on to WMI; any file it left is
    // removed by the next run's delete.
    if (!RunHiddenCommand(L"", command, ProcessToolTimeout).Succeeded()) return false;
    const std::vector<std::wstring> lines = LoadTextLines(output);
    // The first line is the tool's column header.
    for (size_t i = 1; i < lines.size(); ++i) sink.AddLine(OutsideLine(lines[i]));
    ::DeleteFileW(output.c_str());
    return true;
  } catch (const std::exception& error) {
    WriteLog(L"the WMI tool's process list failed: " + ErrorText(error));
    return false;
  }
}

bool WriteProcessesByWmi(const TReportSink& sink) {
  try {
    // SIZE_MAX stands for no instance seen yet, so the first value opens a line.
    size_t lastInstance = SIZE_MAX;
    EnumerateWmiInstances(L"Win32_Process",
                          [&](size_t instance, const std::wstring& name, const std::optional<std::wstring>& value) {
                            if (name != L"Caption" && name != L"CommandLine") return;
                            // A process's first value begins its line.
                            const std::wstring text = value.value_or(L"<empty>");
                            const bool first = instance != lastInstance;
                            // One process's values share one line, each followed by ';': an
                            // instance with Caption "a.exe" and no CommandLine gives
                            // "a.exe;<empty>;". Only the value that opens the line goes through
                            // OutsideLine; the ones after it only have their control characters
                            // escaped.
                            sink.AddLine((first ? OutsideLine(text) : EscapeControls(text)) + L";", first);
                            lastInstance = instance;
                          });
    return true;
  } catch (const std::exception& error) {
    WriteLog(L"WMI's process list failed: " + ErrorText(error));
    return false;
  }
}

bool WriteProcessesByEnumeration(const TReportSink& sink) {
  try {
    const auto ids = ProcessIds();
    // An empty optional means the ids could not be listed, which counts as failure.
    if (!ids) return false;
    for (const DWORD id : *ids) {
      const std::wstring program = ProcessProgramFile(id);
      // A process whose program file comes back empty adds no line.
      if (!program.empty()) sink.AddLine(OutsideLine(program));
    }
    return true;
  } catch (const std::exception& error) {
    WriteLog(L"the system's process list failed: " + ErrorText(error));
    return false;
  }
}

void WriteProcessList(const TReportSink& sink) {
  sink.AddLine(L"Processes:");
  if (WriteProcessesByTool(sink)) return;
  if (WriteProcessesByWmi(sink)) return;
  WriteProcessesByEnumeration(sink);
}

#pragma once
// The sections of the system report, each writing through the sink. The
// frame (GenerateReportUnit) writes the empty line before every section.
#include "ReportUtils.h"

#include <optional>
#include <string>
#include <vector>

// Start-up and system sections.
void WriteRegistryAutorun(const TReportSink& sink);            // 2
void WriteStartupFolders(const TReportSink& sink);             // 3
void WriteScheduledTasks(const TReportSink& sink);             // 4
void WriteIniStartup(const TReportSink& sink);                 // 5
void WriteWinlogonShell(const TReportSink& sink);              // 6
void WriteActiveSetup(const TReportSink& sink);                // 7
void WriteShellOpenCommands(const TReportSink& sink);          // 8
void WriteHostsFile(const TReportSink& sink);                  // 9
void WriteServices(const TReportSink& sink);                   // 10
void WriteSafeModeDrivers(const TReportSink& sink);            // 11
void WriteNetworkDomains(const TReportSink& sink);             // 18
void WriteAppInitDlls(const TReportSink& sink);                // 20
void WriteWinsockProviders(const TReportSink& sink);           // 24
void WriteTerminalServerStartup(const TReportSink& sink);      // 25
void WriteWinlogonUserInit(const TReportSink& sink);           // 26
void WriteBootExecute(const TReportSink& sink);                // 30
void WriteImageFileExecutionOptions(const TReportSink& sink);  // 31
void WriteKnownDlls(const TReportSink& sink);                  // 32
void WriteWinlogonUIHost(const TReportSink& sink);             // 33
void WriteWinlogonNotify(const TReportSink& sink);             // 34
void WritePrintMonitors(const TReportSink& sink);              // 46
void WriteSecurityProviders(const TReportSink& sink);          // 47
void WriteLsaPackages(const TReportSink& sink);                // 48
void WriteNetworkProviderOrder(const TReportSink& sink);       // 49
void WriteAppCertDlls(const TReportSink& sink);                // 50

// Browser and shell sections.
void WriteBrowserToolbars(const TReportSink& sink);            // 12
void WriteApprovedShellExtensions(const TReportSink& sink);    // 13
void WriteShellExecuteHooks(const TReportSink& sink);          // 14
void WriteBrowserHelperObjects(const TReportSink& sink);       // 15
void WriteBrowserContextMenu(const TReportSink& sink);         // 16
void WriteBrowserResetDefaults(const TReportSink& sink);       // 17
void WriteProtocolHandlers(const TReportSink& sink);           // 19
void WriteShellServiceObjects(const TReportSink& sink);        // 21
void WriteSharedTaskScheduler(const TReportSink& sink);        // 22
void WriteUrlSearchHooks(const TReportSink& sink);             // 23
void WriteProtocolFilters(const TReportSink& sink);            // 27
void WriteDesktopComponents(const TReportSink& sink);          // 28
void WriteColumnHandlers(const TReportSink& sink);             // 29
void WriteBrowserStartPage(const TReportSink& sink);           // 35
void WriteBrowserWindowTitle(const TReportSink& sink);         // 36
void WriteShellNextPage(const TReportSink& sink);              // 37
void WriteProxyServer(const TReportSink& sink);                // 38
void WriteBrowserExtensions(const TReportSink& sink);          // 39
void WriteHiddenControlPanelApplets(const TReportSink& sink);  // 40
void WriteBrowserRestrictions(const TReportSink& sink);        // 41
void WriteRegistryToolsPolicy(const TReportSink& sink);        // 42
void WriteBrowserPlugins(const TReportSink& sink);             // 43
void WriteBrowserDefaultPrefixes(const TReportSink& sink);     // 44
void WriteUserStyleSheet(const TReportSink& sink);             // 45

// A COM class as the registry names it: its name and the file that serves it.
struct TReportClass {
  std::wstring Name;
  TReportText Server;
};
// The class of HKCR\CLSID\<classId> in the view (0: this program's own) as
// the report shows it; empty when the class is not registered.
std::optional<TReportClass> ReportClass(const std::wstring& classId, TRegistryView view = 0);

// The lines of the key (its full name, "HKEY_LOCAL_MACHINE\...") as the
// system's registry editor exports it; none for a key that is in neither
// registry view or an export that writes no file. EReportError when the
// editor cannot be started or does not end in time.
std::vector<std::wstring> ExportRegistryKey(const std::wstring& fullKeyName, const TReportSink& sink);

/*
 * Lists the system report's sections in order and writes the report: the header first, then each
 * section through the shared sink while progress is reported. The fixed table is handed out as a
 * span, so the writer and any other caller walk the same order, and the whole run happens inside
 * one COM apartment held on the calling thread.
 */
#include "GenerateReportUnit.h"

#include "ProcessList.h"
#include "ReportSections.h"
#include "common/Com.h"

#include <array>

namespace {

// The order of the entries is the order of the report. The declared size must match the entries: a
// fifty-first entry fails to compile, while one entry fewer would leave a value-initialized
// element at the end of the table.
constexpr std::array<TReportSection, 50> Sections = {{
    {L"Processes", WriteProcessList},
    {L"Registry autorun", WriteRegistryAutorun},
    {L"Startup folders", WriteStartupFolders},
    {L"Scheduled tasks", WriteScheduledTasks},
    {L"INI start-up entries", WriteIniStartup},
    {L"Winlogon shell", WriteWinlogonShell},
    {L"Active Setup", WriteActiveSetup},
    {L"Shell open commands", WriteShellOpenCommands},
    {L"Hosts file", WriteHostsFile},
    {L"Services", WriteServices},
    {L"Safe-mode drivers", WriteSafeModeDrivers},
    {L"Browser toolbars", WriteBrowserToolbars},
    {L"Approved shell extensions", WriteApprovedShellExtensions},
    {L"Shell execute hooks", WriteShellExecuteHooks},
    {L"Browser helper objects", WriteBrowserHelperObjects},
    {L"Browser context menu", WriteBrowserContextMenu},
    {L"Browser reset defaults", WriteBrowserResetDefaults},
    {L"Network domain settings", WriteNetworkDomains},
    {L"Protocol handlers", WriteProtocolHandlers},
    {L"AppInit DLLs", WriteAppInitDlls},
    {L"Shell service objects", WriteShellServiceObjects},
    {L"Shared task scheduler", WriteSharedTaskScheduler},
    {L"URL search hooks", WriteUrlSearchHooks},
    {L"Winsock providers", WriteWinsockProviders},
    {L"Terminal Server start-up", WriteTerminalServerStartup},
    {L"Winlogon user init", WriteWinlogonUserInit},
    {L"Protocol filters", WriteProtocolFilters},
    {L"Desktop components", WriteDesktopComponents},
    {L"Column handlers", WriteColumnHandlers},
    {L"Boot execute", WriteBootExecute},
    {L"Image file execution options", WriteImageFileExecutionOptions},
    {L"Known DLLs", WriteKnownDlls},
    {L"Winlogon UI host", WriteWinlogonUIHost},
    {L"Winlogon notify", WriteWinlogonNotify},
    {L"Browser start page", WriteBrowserStartPage},
    {L"Browser window title", WriteBrowserWindowTitle},
    {L"ShellNext page", WriteShellNextPage},
    {L"Proxy server", WriteProxyServer},
    {L"Browser extensions", WriteBrowserExtensions},
    {L"Hidden control panel applets", WriteHiddenControlPanelApplets},
    {L"Browser restrictions", WriteBrowserRestrictions},
    {L"Registry tools policy", WriteRegistryToolsPolicy},
    {L"Browser plug-ins", WriteBrowserPlugins},
    {L"Browser default prefixes", WriteBrowserDefaultPrefixes},
    {L"User style sheet", WriteUserStyleSheet},
    {L"Print monitors", WritePrintMonitors},
    {L"Security providers", WriteSecurityProviders},
    {L"LSA packages", WriteLsaPackages},
    {L"Network provider order", WriteNetworkProviderOrder},
    {L"AppCertDlls", WriteAppCertDlls},
}};

}  // namespace

// The span views the static table, so it stays valid for the whole program and copying it copies
// no sections.
std::span<const TReportSection> SystemReportSections() { return Sections; }

void GenerateSystemReport(const TReportSink& sink, const TReportProgress& progress) {
  // Shell links and WMI need COM on this thread.
  const TComApartment apartment;
  // The apartment above lives until this function returns, so the header and every section run
  // with COM set up; the header comes first so that it opens the report.
  WriteReportHeader(sink);
  WriteReportSections(SystemReportSections(), sink, progress);
}

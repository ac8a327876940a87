/*
 * Checks the report section writers for browser and shell registrations, single browser settings,
 * the registry tools policy, the browser reset file and the registry export. Each table case
 * plants keys, values or files in a fresh TReportMachine, runs one writer against its sink, and
 * compares all the lines written, joined, with the expected ones. ExpectSections plants the shared
 * class registrations before every case, so each case can name those classes by id. Two tests hold
 * a planted file open without sharing to show a writer that cannot read its file, and the export
 * test uses the real registry.
 */
#include "UserReport/ReportSections.h"

#include "ReportMachine.h"
#include "common/FileIO.h"
#include "common/Paths.h"
#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::wstring>;
using TSection = void (*)(const TReportSink&);
using TPlant = std::function<void(const TReportMachine&)>;

// Server paths the planted classes name. Each expected Path line naming one is followed by its
// NotFound line, so the writers are expected to find none of these files where the tests run.
const std::wstring LocalServer = L"C:\\Gone\\local.exe";
const std::wstring InprocServer = L"C:\\Gone\\inproc.dll";
const std::wstring NamelessServer = L"C:\\Gone\\nameless.dll";

// The line a writer is expected to add after a path that does not exist. The path is lowercased
// first, so C:\Gone\local.exe gives "File: c:\gone\local.exe not found".
std::wstring NotFound(const std::wstring& path) {
  std::wstring lower = path;
  // towlower returns a wint_t, hence the cast back; characters without a lower case are left as
  // they are.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return L"File: " + lower + L" not found";
}

// Classes named so that planting order and enumeration order agree.
void PlantClasses(const TReportMachine& machine) {
  // {1-both} has a name and both server kinds. The expected lines show its LocalServer, so a local
  // server is shown before an in-process one.
  const std::wstring both = L"CLSID\\{1-both}";
  machine.SetString(HKEY_CLASSES_ROOT, both, L"", L"Both");
  machine.SetString(HKEY_CLASSES_ROOT, both + L"\\InprocServer32", L"", InprocServer);
  machine.SetString(HKEY_CLASSES_ROOT, both + L"\\LocalServer32", L"", LocalServer);
  // {2-inproc} has a name and only an in-process server.
  machine.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{2-inproc}", L"", L"InProc");
  machine.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{2-inproc}\\InprocServer32", L"", InprocServer);
  // {3-nameless} has a server but no name. This lets the cases show where a writer falls back to
  // the value's description or class id, and where it leaves the name empty.
  machine.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{3-nameless}\\InprocServer32", L"", NamelessServer);
  // {4-emptylocal} has an empty LocalServer32 beside a real in-process server. The shell hooks
  // case expects an empty Path for it, so the empty local server still takes the place of the
  // in-process one.
  machine.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{4-emptylocal}", L"", L"EmptyLocal");
  machine.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{4-emptylocal}\\LocalServer32", L"", L"");
  machine.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{4-emptylocal}\\InprocServer32", L"", InprocServer);
  // {6-serverless} is registered with neither name nor server. No {5-missing} class is planted, so
  // the cases use that id for a class that is not registered.
  machine.CreateKey(HKEY_CLASSES_ROOT, L"CLSID\\{6-serverless}");
}

// One table row. Name labels a failure, Section is the writer under test, and Plant adds to the
// shared classes (null plants nothing more, for cases about missing keys). Lines is the whole
// expected output in order.
struct TSectionCase {
  const char* Name;
  TSection Section;
  TPlant Plant;
  TLines Lines;
};

void ExpectSections(const std::vector<TSectionCase>& cases) {
  for (const auto& c : cases) {
    // A new machine per case, so nothing one case plants is seen by the next.
    TReportMachine machine;
    PlantClasses(machine);
    // Plant may be null; then only the classes exist.
    if (c.Plant) c.Plant(machine);
    c.Section(machine.Sink());
    // The lines are joined before comparing, so an extra, missing or reordered line fails the
    // case; the case's name is streamed into the failure message.
    EXPECT_EQ(Joined(machine.Lines), Joined(c.Lines)) << c.Name;
  }
}

// Key paths read by the class-list writers. All but SearchHooks are planted under
// HKEY_LOCAL_MACHINE; SearchHooks is planted under HKEY_CURRENT_USER.
const std::wstring Toolbar = L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar";
const std::wstring Approved = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
const std::wstring Hooks = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks";
const std::wstring Bho = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const std::wstring DelayLoad = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad";
const std::wstring Scheduler = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler";
const std::wstring SearchHooks = L"Software\\Microsoft\\Internet Explorer\\URLSearchHooks";

// For each class-list writer: which registered, nameless and unregistered classes it lists, what
// it shows as their name and path, and whether entries are separated by an empty line.
TEST(BrowserSectionsTest, ClassLists) {
  ExpectSections({
      {"toolbars keep unregistered classes",
       WriteBrowserToolbars,
       [](const TReportMachine& m) {
         // The toolbar reads class ids from value names, not data. The unregistered {5-missing} is
         // still listed, with an empty name and path and no NotFound line, since there is no path
         // to test.
         m.SetString(HKEY_LOCAL_MACHINE, Toolbar, L"{1-both}", L"");
         m.SetString(HKEY_LOCAL_MACHINE, Toolbar, L"{5-missing}", L"");
       },
       {L"IE Toolbars:", L"\tID:\t{1-both}", L"\tName:\tBoth", L"\tPath:\t" + LocalServer, NotFound(LocalServer), L"",
        L"\tID:\t{5-missing}", L"\tName:\t", L"\tPath:\t", L""}},
      {"approved extensions skip unregistered classes and fall back to the description",
       WriteApprovedShellExtensions,
       [](const TReportMachine& m) {
         // Approved extensions take the name from the class when it has one, so "Not used" is not
         // shown. The nameless class shows its data "Described", and {5-missing} is left out
         // altogether. These entries get no separating empty line.
         m.SetString(HKEY_LOCAL_MACHINE, Approved, L"{2-inproc}", L"Not used");
         m.SetString(HKEY_LOCAL_MACHINE, Approved, L"{3-nameless}", L"Described");
         m.SetString(HKEY_LOCAL_MACHINE, Approved, L"{5-missing}", L"Gone");
       },
       {L"Shell Extensions:", L"\tValue:\t{2-inproc}", L"\tName:\tInProc", L"\tPath:\t" + InprocServer,
        NotFound(InprocServer), L"\tValue:\t{3-nameless}", L"\tName:\tDescribed", L"\tPath:\t" + NamelessServer,
        NotFound(NamelessServer)}},
      {"shell hooks keep unregistered classes, without a name fallback",
       WriteShellExecuteHooks,
       [](const TReportMachine& m) {
         // Shell hooks list the nameless class with an empty name although the data describes it.
         // {4-emptylocal} shows an empty path from its empty local server, and the unregistered
         // class is kept.
         m.SetString(HKEY_LOCAL_MACHINE, Hooks, L"{3-nameless}", L"Described");
         m.SetString(HKEY_LOCAL_MACHINE, Hooks, L"{4-emptylocal}", L"");
         m.SetString(HKEY_LOCAL_MACHINE, Hooks, L"{5-missing}", L"");
       },
       {L"Shell hooks:", L"\tValue:\t{3-nameless}", L"\tName:\t", L"\tPath:\t" + NamelessServer,
        NotFound(NamelessServer), L"", L"\tValue:\t{4-emptylocal}", L"\tName:\tEmptyLocal", L"\tPath:\t", L"",
        L"\tValue:\t{5-missing}", L"\tName:\t", L"\tPath:\t", L""}},
      {"browser helper objects are subkeys",
       WriteBrowserHelperObjects,
       [](const TReportMachine& m) {
         // Helper objects come from subkey names only: the value named {1-both} on the key itself
         // yields no entry.
         m.CreateKey(HKEY_LOCAL_MACHINE, Bho + L"\\{2-inproc}");
         m.CreateKey(HKEY_LOCAL_MACHINE, Bho + L"\\{5-missing}");
         m.SetString(HKEY_LOCAL_MACHINE, Bho, L"{1-both}", L"a value is no helper object");
       },
       {L"BHO:", L"\tID:\t{2-inproc}", L"\tName:\tInProc", L"\tPath:\t" + InprocServer, NotFound(InprocServer), L"",
        L"\tID:\t{5-missing}", L"\tName:\t", L"\tPath:\t", L""}},
      {"shell service objects take the class from the data",
       WriteShellServiceObjects,
       [](const TReportMachine& m) {
         // Here the class id is the value's data, and the value's name is shown as Value. B names
         // the unregistered class and is skipped, and the nameless class shows its id as the name.
         // Entries follow the value order A, C.
         m.SetString(HKEY_LOCAL_MACHINE, DelayLoad, L"A", L"{3-nameless}");
         m.SetString(HKEY_LOCAL_MACHINE, DelayLoad, L"B", L"{5-missing}");
         m.SetString(HKEY_LOCAL_MACHINE, DelayLoad, L"C", L"{1-both}");
       },
       {L"ShellServiceObjectDelayLoad:", L"\tData:\t{3-nameless}", L"\tValue:\tA", L"\tName:\t{3-nameless}",
        L"\tPath:\t" + NamelessServer, NotFound(NamelessServer), L"\tData:\t{1-both}", L"\tValue:\tC", L"\tName:\tBoth",
        L"\tPath:\t" + LocalServer, NotFound(LocalServer)}},
      {"shared task scheduler falls back to the description",
       WriteSharedTaskScheduler,
       [](const TReportMachine& m) {
         // The shared task scheduler skips the unregistered class even though its data describes
         // it, and names the nameless class by its data.
         m.SetString(HKEY_LOCAL_MACHINE, Scheduler, L"{3-nameless}", L"Preloader");
         m.SetString(HKEY_LOCAL_MACHINE, Scheduler, L"{5-missing}", L"Gone");
       },
       {L"SharedTaskScheduler:", L"\tValue:\t{3-nameless}", L"\tName:\tPreloader", L"\tPath:\t" + NamelessServer,
        NotFound(NamelessServer)}},
      {"URL search hooks are the user's, without a name fallback",
       WriteUrlSearchHooks,
       [](const TReportMachine& m) {
         // URL search hooks are read from the user's root. The nameless class gets an empty name,
         // and the unregistered one is skipped.
         m.SetString(HKEY_CURRENT_USER, SearchHooks, L"{3-nameless}", L"Described");
         m.SetString(HKEY_CURRENT_USER, SearchHooks, L"{5-missing}", L"");
       },
       {L"URLSearchHooks:", L"\tValue:\t{3-nameless}", L"\tName:\t", L"\tPath:\t" + NamelessServer,
        NotFound(NamelessServer)}},
      {"a number where a class id is read is shown, not fatal",
       WriteShellServiceObjects,
       [](const TReportMachine& m) {
         // A DWORD where a class id string is expected is shown as "7 (REG_DWORD)" in both Data
         // and Name, with an empty path, and the next value Z is still written.
         m.SetDword(HKEY_LOCAL_MACHINE, DelayLoad, L"Odd", 7);
         m.SetString(HKEY_LOCAL_MACHINE, DelayLoad, L"Z", L"{2-inproc}");
       },
       {L"ShellServiceObjectDelayLoad:", L"\tData:\t7 (REG_DWORD)", L"\tValue:\tOdd", L"\tName:\t7 (REG_DWORD)",
        L"\tPath:\t", L"\tData:\t{2-inproc}", L"\tValue:\tZ", L"\tName:\tInProc", L"\tPath:\t" + InprocServer,
        NotFound(InprocServer)}},
      {"a number named by an unregistered class is shown in the shell's extensions",
       WriteApprovedShellExtensions,
       [](const TReportMachine& m) { m.SetDword(HKEY_LOCAL_MACHINE, Approved, L"{5-missing}", 7); },
       {L"Shell Extensions:", L"\tValue:\t{5-missing}", L"\tName:\t7 (REG_DWORD)", L"\tPath:\t"}},
      {"... in the shared task scheduler",
       WriteSharedTaskScheduler,
       [](const TReportMachine& m) { m.SetDword(HKEY_LOCAL_MACHINE, Scheduler, L"{5-missing}", 7); },
       {L"SharedTaskScheduler:", L"\tValue:\t{5-missing}", L"\tName:\t7 (REG_DWORD)", L"\tPath:\t"}},
      {"... and in the URL search hooks",
       WriteUrlSearchHooks,
       [](const TReportMachine& m) { m.SetDword(HKEY_CURRENT_USER, SearchHooks, L"{5-missing}", 7); },
       {L"URLSearchHooks:", L"\tValue:\t{5-missing}", L"\tName:\t7 (REG_DWORD)", L"\tPath:\t"}},
  });
}

// A key that exists but holds nothing still gets its heading. The exception is the shell service
// objects section, which writes its heading only when it has a value to list.
TEST(BrowserSectionsTest, ClassListsOfEmptyKeys) {
  const TPlant emptyKeys = [](const TReportMachine& m) {
    // All class-list keys but the user's search hooks are created empty under the local machine
    // root.
    for (const std::wstring& key : {Toolbar, Approved, Hooks, Bho, DelayLoad, Scheduler})
      m.CreateKey(HKEY_LOCAL_MACHINE, key);
    m.CreateKey(HKEY_CURRENT_USER, SearchHooks);
  };
  ExpectSections({
      {"toolbars", WriteBrowserToolbars, emptyKeys, {L"IE Toolbars:"}},
      {"approved", WriteApprovedShellExtensions, emptyKeys, {L"Shell Extensions:"}},
      {"hooks", WriteShellExecuteHooks, emptyKeys, {L"Shell hooks:"}},
      {"bho", WriteBrowserHelperObjects, emptyKeys, {L"BHO:"}},
      {"service objects need a value for their heading", WriteShellServiceObjects, emptyKeys, {}},
      {"scheduler", WriteSharedTaskScheduler, emptyKeys, {L"SharedTaskScheduler:"}},
      {"search hooks", WriteUrlSearchHooks, emptyKeys, {L"URLSearchHooks:"}},
  });
}

// Sections that walk subkeys (protocol handlers and filters, desktop components and column
// handlers), each tried with the key present and with it missing.
TEST(BrowserSectionsTest, ProtocolsComponentsAndColumns) {
  const std::wstring components = L"SOFTWARE\\Microsoft\\Internet Explorer\\Desktop\\Components";
  const std::wstring columns = L"Software\\Classes\\Folder\\Shellex\\ColumnHandlers";
  ExpectSections({
      {"protocol handlers",
       WriteProtocolHandlers,
       [](const TReportMachine& m) {
         // A handler with a description and a class: the subkey name, the description, the class,
         // and its name and path follow in that order.
         m.SetString(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\about", L"", L"About protocol");
         m.SetString(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\about", L"CLSID", L"{1-both}");
         // An unregistered class still gets its CLSID line, with empty Name and Path lines.
         m.SetString(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\gone", L"CLSID", L"{5-missing}");
         // A handler without a CLSID value shows only its subkey name and the closing empty line.
         m.CreateKey(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Handler\\plain");
       },
       {L"HKEY_CLASSES_ROOT\\PROTOCOLS\\Handler:", L" about", L"  About protocol", L"\tCLSID:\t{1-both}",
        L"\tName:\tBoth", L"\tPath:\t" + LocalServer, NotFound(LocalServer), L"", L" gone", L"\tCLSID:\t{5-missing}",
        L"\tName:\t", L"\tPath:\t", L"", L" plain", L""}},
      {"protocol filters",
       WriteProtocolFilters,
       [](const TReportMachine& m) {
         // Filters use the SubKey, Name, CLSID, ActiveXName and ActiveXPath labels, and their
         // heading ends in a backslash before the colon.
         m.SetString(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Filter\\text/html", L"", L"Html filter");
         m.SetString(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Filter\\text/html", L"CLSID", L"{2-inproc}");
         // A filter without a class writes its SubKey line and an empty line, with no Name line.
         m.CreateKey(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Filter\\text/plain");
       },
       {L"HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter\\:", L"SubKey:\ttext/html", L"Name:\tHtml filter", L"CLSID:\t{2-inproc}",
        L"ActiveXName:\tInProc", L"ActiveXPath:\t" + InprocServer, NotFound(InprocServer), L"", L"SubKey:\ttext/plain",
        L""}},
      {"an empty protocol key keeps its heading",
       WriteProtocolFilters,
       [](const TReportMachine& m) { m.CreateKey(HKEY_CLASSES_ROOT, L"PROTOCOLS\\Filter"); },
       {L"HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter\\:"}},
      {"desktop components",
       WriteDesktopComponents,
       [&](const TReportMachine& m) {
         // Each component subkey is listed, with its Source shown as Name. A subkey without
         // Source, like 1, gets no Name line and no following empty line, and its FriendlyName is
         // not shown.
         m.SetString(HKEY_CURRENT_USER, components + L"\\0", L"Source", L"http://example.com/x.htm");
         m.SetString(HKEY_CURRENT_USER, components + L"\\1", L"FriendlyName", L"no source");
         m.SetString(HKEY_CURRENT_USER, components + L"\\2", L"Source", L"About:Home");
       },
       {L"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\Desktop\\Components:", L"SubKey:\t0",
        L"Name:\thttp://example.com/x.htm", L"", L"SubKey:\t1", L"SubKey:\t2", L"Name:\tAbout:Home", L""}},
      {"column handlers",
       WriteColumnHandlers,
       [&](const TReportMachine& m) {
         // Column handlers are subkeys named by class id. The path is indented four spaces, and
         // the unregistered class leaves that line with the indent alone.
         m.CreateKey(HKEY_LOCAL_MACHINE, columns + L"\\{2-inproc}");
         m.CreateKey(HKEY_LOCAL_MACHINE, columns + L"\\{5-missing}");
       },
       {L"HKLM\\Software\\Classes\\Folder\\Shellex\\ColumnHandlers:", L" {2-inproc}", L"    " + InprocServer,
        NotFound(InprocServer), L"", L" {5-missing}", L"    ", L""}},
      {"missing keys write nothing", WriteProtocolHandlers, nullptr, {}},
      {"missing filters", WriteProtocolFilters, nullptr, {}},
      {"missing components", WriteDesktopComponents, nullptr, {}},
      {"missing columns", WriteColumnHandlers, nullptr, {}},
  });
}

// The browser's context menu entries, and its extensions, which show icon and command values.
TEST(BrowserSectionsTest, ContextMenuAndExtensions) {
  const std::wstring menu = L"Software\\Microsoft\\Internet Explorer\\MenuExt";
  const std::wstring extensions = L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
  // A tool path that does not exist, so the extension naming it as Exec gets a NotFound line.
  const std::wstring tool = L"C:\\Gone\\tool.exe";
  ExpectSections({
      {"context menu entries without file information",
       WriteBrowserContextMenu,
       [&](const TReportMachine& m) {
         // Menu entries show each subkey name and its default data. No file test is made, so the
         // missing page gets no NotFound line.
         m.SetString(HKEY_CURRENT_USER, menu + L"\\&Search", L"", L"C:\\Gone\\search.htm");
         // An entry with no default value shows an empty Data line.
         m.CreateKey(HKEY_CURRENT_USER, menu + L"\\Empty");
       },
       {L"Extra context menu:", L"\tSubKey:\t&Search", L"\tData:\tC:\\Gone\\search.htm", L"\tSubKey:\tEmpty",
        L"\tData:\t"}},
      {"extensions",
       WriteBrowserExtensions,
       [&](const TReportMachine& m) {
         // With Exec present, the expected lines show Exec and ButtonText, then the Exec file's
         // NotFound line, and neither icon.
         const std::wstring exec = extensions + L"\\{A-exec}";
         m.SetString(HKEY_LOCAL_MACHINE, exec, L"ButtonText", L"Tool");
         m.SetString(HKEY_LOCAL_MACHINE, exec, L"Icon", L"tool.ico");
         m.SetString(HKEY_LOCAL_MACHINE, exec, L"HotIcon", L"hot.ico");
         m.SetString(HKEY_LOCAL_MACHINE, exec, L"Exec", tool);
         // Equal Icon and HotIcon are shown as one Icon line, and without Exec there is no file
         // test.
         const std::wstring same = extensions + L"\\{B-same-icons}";
         m.SetString(HKEY_LOCAL_MACHINE, same, L"ButtonText", L"Same");
         m.SetString(HKEY_LOCAL_MACHINE, same, L"Icon", L"a.ico");
         m.SetString(HKEY_LOCAL_MACHINE, same, L"HotIcon", L"a.ico");
         // Icon and HotIcon that differ only in letter case are both shown, so that comparison is
         // case-sensitive; a missing ButtonText still gets its line, empty.
         const std::wstring hot = extensions + L"\\{C-case}";
         m.SetString(HKEY_LOCAL_MACHINE, hot, L"Icon", L"a.ico");
         m.SetString(HKEY_LOCAL_MACHINE, hot, L"HotIcon", L"A.ICO");
       },
       {L"Extensions:", L"  {A-exec}", L"\tExec:\t" + tool, L"\tButtonText:\tTool", NotFound(tool), L"",
        L"  {B-same-icons}", L"\tIcon:\ta.ico", L"\tButtonText:\tSame", L"", L"  {C-case}", L"\tIcon:\ta.ico",
        L"\tHotIcon:\tA.ICO", L"\tButtonText:\t", L""}},
  });
}

// Hidden control panel applets come from the user's "don't load" values and from control.ini in
// the machine's Windows folder.
TEST(BrowserSectionsTest, HiddenControlPanelApplets) {
  const std::wstring dontLoad = L"Control Panel\\don't load";
  const TPlant values = [&](const TReportMachine& m) {
    // Only the value names are listed; the data "No" is not shown.
    m.SetString(HKEY_CURRENT_USER, dontLoad, L"appwiz.cpl", L"No");
    m.SetString(HKEY_CURRENT_USER, dontLoad, L"ncpa.cpl", L"No");
  };
  // In the control.ini case, each file line is indented two spaces, an empty line stays empty, and
  // a tab is written as a backslash and t. The registry part follows with its label even when it
  // holds no values.
  ExpectSections({
      {"registry values only",
       WriteHiddenControlPanelApplets,
       values,
       {L"Invisible CPL:", L"\tregistry:", L"\tValue:\tappwiz.cpl", L"\tValue:\tncpa.cpl"}},
      {"control.ini's lines under the heading",
       WriteHiddenControlPanelApplets,
       [](const TReportMachine& m) { m.WriteFile(L"Windows\\control.ini", "[don't load]\nfoo.cpl=no\n\nBHO:\tx"); },
       {L"Invisible CPL:", L"  [don't load]", L"  foo.cpl=no", L"", L"  BHO:\\tx", L"\tregistry:"}},
  });

  // A control.ini that exists but cannot be opened: the registry values are planted first, then
  // the file.
  TReportMachine machine;
  values(machine);
  const std::wstring ini = machine.WriteFile(L"Windows\\control.ini", "[don't load]\r\n");
  // Share mode 0 denies every other open while holder lives, so the writer's read fails.
  const TFileHandle holder(::CreateFileW(ini.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // If the file could not be held, the check below would prove nothing, so the test stops here.
  ASSERT_TRUE(holder);
  WriteHiddenControlPanelApplets(machine.Sink());
  EXPECT_EQ(Joined(machine.Lines),
            Joined({L"Invisible CPL:", L"\tregistry:", L"\tValue:\tappwiz.cpl", L"\tValue:\tncpa.cpl"}))
      << "a control.ini that cannot be read leaves the registry part";
}

// Single-value settings: which are written when missing or empty, and how a number in place of
// text is shown.
TEST(BrowserSectionsTest, SingleSettings) {
  const std::wstring main = L"Software\\Microsoft\\Internet Explorer\\Main";
  const std::wstring wizard = L"Software\\Microsoft\\Internet Connection Wizard";
  const std::wstring internet = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  // Builds a plant that sets one string under the user's root. It captures by value because the
  // plant runs after text has returned.
  const auto text = [](const std::wstring& key, const wchar_t* name, const wchar_t* value) {
    return [=](const TReportMachine& m) { m.SetString(HKEY_CURRENT_USER, key, name, value); };
  };
  // The start page line is written even with no value, and a number is shown as "5 (REG_DWORD)". A
  // window title is written only when it is non-empty; ShellNext and the proxy only when present.
  ExpectSections({
      {"start page",
       WriteBrowserStartPage,
       text(main, L"Start Page", L"http://example.com/"),
       {L"IE start page:\thttp://example.com/"}},
      {"start page always", WriteBrowserStartPage, nullptr, {L"IE start page:\t"}},
      {"start page as a number",
       WriteBrowserStartPage,
       [&](const TReportMachine& m) { m.SetDword(HKEY_CURRENT_USER, main, L"Start Page", 5); },
       {L"IE start page:\t5 (REG_DWORD)"}},
      {"window title",
       WriteBrowserWindowTitle,
       text(main, L"Window Title", L"Hijacked"),
       {L"Changed IE Window Title:\tHijacked"}},
      {"empty window title", WriteBrowserWindowTitle, text(main, L"Window Title", L""), {}},
      {"missing window title", WriteBrowserWindowTitle, nullptr, {}},
      {"shell next",
       WriteShellNextPage,
       text(wizard, L"ShellNext", L"http://example.com/next"),
       {L"ShellNext page:\thttp://example.com/next"}},
      {"missing shell next", WriteShellNextPage, nullptr, {}},
      {"proxy", WriteProxyServer, text(internet, L"ProxyServer", L"proxy:8080"), {L"Proxy server:\tproxy:8080"}},
      {"missing proxy", WriteProxyServer, nullptr, {}},
  });
}

// Which stored forms of DisableRegistryTools count as 1 and make the writer add "Regedit
// disabled".
TEST(BrowserSectionsTest, RegistryToolsPolicy) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
  // Builds a plant that writes the bytes as given, with the given type. The bytes are copied into
  // the returned lambda so they outlive this call.
  const auto raw = [&](DWORD type, std::vector<BYTE> data) {
    return [=](const TReportMachine& m) {
      m.SetValue(HKEY_CURRENT_USER, key, L"DisableRegistryTools", type, data.data(), static_cast<DWORD>(data.size()));
    };
  };
  // Builds a plant that writes a string value of the given type, so REG_SZ and REG_EXPAND_SZ can
  // both be tried.
  const auto text = [&](DWORD type, const wchar_t* value) {
    return [=](const TReportMachine& m) { m.SetString(HKEY_CURRENT_USER, key, L"DisableRegistryTools", value, type); };
  };
  const TLines disabled = {L"Regedit disabled"};
  // A QWORD whose low four bytes read 1 counts even when its high bytes do not; {0,1,0,...} holds
  // 256 and does not count. A one-byte binary 1 counts, but nine bytes do not. Text counts only
  // when it reads exactly 1, and a multi-string holding 1 does not.
  ExpectSections({
      {"dword 1", WriteRegistryToolsPolicy, raw(REG_DWORD, {1, 0, 0, 0}), disabled},
      {"dword 2", WriteRegistryToolsPolicy, raw(REG_DWORD, {2, 0, 0, 0}), {}},
      {"dword 0", WriteRegistryToolsPolicy, raw(REG_DWORD, {0, 0, 0, 0}), {}},
      {"qword 1", WriteRegistryToolsPolicy, raw(REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), disabled},
      {"qword low bits 1", WriteRegistryToolsPolicy, raw(REG_QWORD, {1, 0, 0, 0, 1, 0, 0, 0}), disabled},
      {"qword 256", WriteRegistryToolsPolicy, raw(REG_QWORD, {0, 1, 0, 0, 0, 0, 0, 0}), {}},
      {"binary 1", WriteRegistryToolsPolicy, raw(REG_BINARY, {1}), disabled},
      {"binary too long", WriteRegistryToolsPolicy, raw(REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0, 0}), {}},
      {"text 1", WriteRegistryToolsPolicy, text(REG_SZ, L"1"), disabled},
      {"expandable text 1", WriteRegistryToolsPolicy, text(REG_EXPAND_SZ, L"1"), disabled},
      {"text 2", WriteRegistryToolsPolicy, text(REG_SZ, L"2"), {}},
      {"text not a number", WriteRegistryToolsPolicy, text(REG_SZ, L"1x"), {}},
      {"empty text", WriteRegistryToolsPolicy, text(REG_SZ, L""), {}},
      {"multi-string 1", WriteRegistryToolsPolicy, raw(REG_MULTI_SZ, {'1', 0, 0, 0, 0, 0}), {}},
      {"missing", WriteRegistryToolsPolicy, nullptr, {}},
  });
}

// Builds the text of the browser reset file: a version section and a strings section with up to
// three keys, each left out when its argument is empty. Lines end in CR LF.
std::string ResetFile(const std::string& startPage, const std::string& searchPage, const std::string& safeSite) {
  std::string text = "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n[Strings]\r\n";
  if (!startPage.empty()) text += "START_PAGE_URL=\"" + startPage + "\"\r\n";
  if (!searchPage.empty()) text += "SEARCH_PAGE_URL=\"" + searchPage + "\"\r\n";
  if (!safeSite.empty()) text += "SAFESITE_VALUE=\"" + safeSite + "\"\r\n";
  return text;
}

// Compares the three reset values in the file with the stock ones and writes a line for each that
// differs, in the order start page, search page, safe site.
TEST(BrowserSectionsTest, BrowserResetDefaults) {
  // The stock values; a file holding exactly these gives no lines.
  const std::string start = "http://www.microsoft.com/isapi/redir.dll?prd=ie&pver=6&ar=msnhome";
  const std::string search = "http://www.microsoft.com/isapi/redir.dll?prd=ie&ar=iesearch";
  const std::string safe = "search.msn.com";
  const std::wstring inf = L"Windows\\inf\\IERESET.INF";
  const auto file = [&](const std::string& bytes) { return [=](const TReportMachine& m) { m.WriteFile(inf, bytes); }; };
  // 19 characters of prefix plus 1000 x's, 1019 in all, to show a long value is written whole.
  const std::string longPage = "http://example.com/" + std::string(1000, 'x');
  // A search page differing only in letter case counts as changed, and a missing safe site is
  // written with an empty value.
  ExpectSections({
      {"stock values", WriteBrowserResetDefaults, file(ResetFile(start, search, safe)), {}},
      {"missing file", WriteBrowserResetDefaults, nullptr, {}},
      {"all changed, in order",
       WriteBrowserResetDefaults,
       file(ResetFile("http://bad.example/", "http://bad.example/search", "bad.example")),
       {L"IEREST.INF changed StartPageURL = http://bad.example/",
        L"IEREST.INF changed SearchPageURL = http://bad.example/search", L"IEREST.INF changed Safesite = bad.example"}},
      {"one changed, one in other case, one missing",
       WriteBrowserResetDefaults,
       file(ResetFile(start, "HTTP://WWW.MICROSOFT.COM/isapi/redir.dll?prd=ie&ar=iesearch", "")),
       {L"IEREST.INF changed SearchPageURL = HTTP://WWW.MICROSOFT.COM/isapi/redir.dll?prd=ie&ar=iesearch",
        L"IEREST.INF changed Safesite = "}},
      {"a long value whole",
       WriteBrowserResetDefaults,
       file(ResetFile(longPage, search, safe)),
       {L"IEREST.INF changed StartPageURL = " + std::wstring(longPage.begin(), longPage.end())}},
  });

  // A changed file that cannot be opened: the writer is expected to write nothing at all.
  TReportMachine machine;
  const std::wstring path = machine.WriteFile(inf, ResetFile("http://bad.example/", search, safe));
  // Held without sharing, as in the control panel test, so the writer's open fails.
  const TFileHandle holder(::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  WriteBrowserResetDefaults(machine.Sink());
  EXPECT_EQ(Joined(machine.Lines), L"") << "a file that cannot be read tells nothing";
}

// The registry editor is a process of its own: it sees the real registry,
// not the test machine's, so the key is planted there.
TEST(BrowserSectionsTest, ExportRegistryKey) {
  // A key in the real user registry, since the registry editor runs as its own process and cannot
  // see the test machine.
  const TTestKey key;
  // Non-ASCII characters in the data check that the export keeps them as they are.
  key.SetString(L"", L"Name", L"Gr\u00FC\u00DFe \u0416");
  const DWORD five = 5;
  // A DWORD 5 in a subkey, expected as dword:00000005 under the subkey's own section.
  key.SetValue(L"Sub", L"Num", REG_DWORD, &five, sizeof five);
  const TTempFolder data;
  TReportFolders folders = TReportFolders::FromSystem();
  // CommonAppData is pointed at the temporary folder without its trailing separator, so the export
  // goes to exportFile, built just below from the same folder.
  folders.CommonAppData = data.Path().substr(0, data.Path().size() - 1);
  // A sink that drops what it is given; only its folders matter to the export.
  const TReportSink sink([](const std::wstring&, bool) {}, folders);
  const std::wstring exportFile = data.Path() + L"backup.reg";
  const std::wstring full = L"HKEY_CURRENT_USER\\" + key.Path();

  // The export comes back as the lines of a .reg file: the version line, then a bracketed section
  // per key with its values, each section followed by an empty line.
  EXPECT_EQ(
      Joined(ExportRegistryKey(full, sink)),
      Joined({L"Windows Registry Editor Version 5.00", L"", L"[" + full + L"]", L"\"Name\"=\"Gr\u00FC\u00DFe \u0416\"",
              L"", L"[" + full + L"\\Sub]", L"\"Num\"=dword:00000005", L""}));
  // The export file is gone once its lines are read.
  EXPECT_FALSE(IsFile(exportFile));

  // Plants a leftover file where the export goes, holding a UTF-16 byte order mark and a few
  // characters. The length 8 is passed because the text holds nul bytes.
  data.WriteFile(L"backup.reg", std::string("\xFF\xFE"
                                            "o\0l\0d\0",
                                            8));
  // Exporting a key that does not exist gives no lines, even with the leftover file present.
  EXPECT_EQ(Joined(ExportRegistryKey(full + L"\\Missing", sink)), L"") << "an earlier run's file is no export";
  // The leftover is removed as well.
  EXPECT_FALSE(IsFile(exportFile));

  // An editor that cannot be started is named, not taken for an empty key.
  TReportFolders noEditor = folders;
  // Points the Windows folder at the data folder, where there is no editor to start, so the export
  // throws EReportError instead of returning no lines.
  noEditor.Windows = folders.CommonAppData;
  EXPECT_THROW(ExportRegistryKey(full, TReportSink([](const std::wstring&, bool) {}, noEditor)), EReportError);
}

// Runs every section on a machine with nothing planted and expects only the lines those sections
// write unconditionally.
TEST(BrowserSectionsTest, EmptyMachineWritesOnlyTheAlwaysWrittenLines) {
  // The machine's keys are missing, so every export is empty.
  const TSection sections[] = {
      WriteBrowserToolbars,     WriteApprovedShellExtensions, WriteShellExecuteHooks,         WriteBrowserHelperObjects,
      WriteBrowserContextMenu,  WriteBrowserResetDefaults,    WriteProtocolHandlers,          WriteShellServiceObjects,
      WriteSharedTaskScheduler, WriteUrlSearchHooks,          WriteProtocolFilters,           WriteDesktopComponents,
      WriteColumnHandlers,      WriteBrowserStartPage,        WriteBrowserWindowTitle,        WriteShellNextPage,
      WriteProxyServer,         WriteBrowserExtensions,       WriteHiddenControlPanelApplets, WriteBrowserRestrictions,
      WriteRegistryToolsPolicy, WriteBrowserPlugins,          WriteBrowserDefaultPrefixes,    WriteUserStyleSheet,
  };
  TReportMachine machine;
  // All sections write into the same machine, so the expected lines keep the order of the array.
  for (const TSection section : sections) section(machine.Sink());
  // Only these headings appear; the other sections write nothing when their keys or files are
  // missing.
  EXPECT_EQ(Joined(machine.Lines),
            Joined({L"Extra context menu:", L"IE start page:\t", L"Extensions:", L"Invisible CPL:", L"\tregistry:",
                    L"IE Restrictions:", L"IE Plugins:", L"IE Default Prefixes:", L"User Style Sheet:"}));
}

}  // namespace

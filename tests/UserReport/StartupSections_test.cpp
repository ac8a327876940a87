/*
 * Tests the report sections that list start-up entries. Each test builds a TReportMachine, plants
 * registry values and files in it, runs one section writer through RunSection, and compares the
 * lines collected by the machine's sink with lines the test builds itself. Helpers make the raw
 * inputs: real shortcuts through the shell's link object, task files, little-endian UTF-16 bytes
 * and Winsock catalogue records. CheckPlanted runs a table of plant-and-expect cases, each on a
 * fresh machine. Where the file system chooses the order of entries, the tests accept any order
 * instead of one fixed sequence.
 */
#include "UserReport/ReportSections.h"
#include "UserReport/ShellLinkInfo.h"

#include "ReportMachine.h"
#include "common/Com.h"
#include "common/Names.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::wstring>;
using TSection = void (*)(const TReportSink&);

// Hash column expected for a file whose content is the three bytes abc; each FileInfoBlock call
// here pairs it with size L"3" for a file written as "abc".
constexpr const wchar_t* AbcMd5 = L"900150983CD24FB0D6963F7D28E17F72";
// Relative path of the Run key; tests append "Once", "Services" or "ServiceOnce" to reach sibling
// keys, and plant it under HKLM, HKCU or an HKU SID subkey.
const std::wstring RunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring Winlogon = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::wstring Services = L"SYSTEM\\CurrentControlSet\\Services";
// Parent of the numbered Winsock catalogue subkeys, each of which holds one PackedCatalogItem
// binary value.
const std::wstring Catalog =
    L"SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_Catalog9\\Catalog_Entries";

// Takes the left list by value and appends to that copy, so expected output can be written as a
// chain such as heading + a + b + tail without changing any operand.
TLines operator+(TLines lines, const TLines& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

// Writes a real .lnk file through the shell's link object so the sections read a genuine shortcut.
// The ASSERT_ macros return only from this void function on failure, so the calling test goes on
// and then fails on its own comparison.
void CreateShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& arguments) {
  // Declared first so it is destroyed last, after link and file have released their interfaces.
  const TComApartment apartment;
  TComPtr<IShellLinkW> link;
  ASSERT_HRESULT_SUCCEEDED(
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid()));
  ASSERT_HRESULT_SUCCEEDED(link->SetPath(target.c_str()));
  ASSERT_HRESULT_SUCCEEDED(link->SetArguments(arguments.c_str()));
  TComPtr<IPersistFile> file;
  ASSERT_HRESULT_SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid()));
  // Passing TRUE also makes path the link object's current file after the save.
  ASSERT_HRESULT_SUCCEEDED(file->Save(path.c_str(), TRUE));
}

// A scheduled task file: a fixed part of 72 bytes, then the bytes given.
std::string JobFile(std::string_view afterHeader) { return std::string(72, '\x01') + std::string(afterHeader); }

// Produces the little-endian UTF-16 bytes of text, low byte first, one pair per wchar_t; for
// example L"ab" gives the four bytes a, 0, b, 0. No terminator is added, so callers append two
// zero bytes when they want one.
std::string Utf16(std::wstring_view text) {
  std::string bytes;
  for (const wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// A Winsock catalogue item: the provider's path as 8-bit text at byte 0,
// the protocol's name as UTF-16 at byte 376.
std::string CatalogItem(std::string_view path, std::wstring_view name, size_t size = 888) {
  // Starts from all zeros so a path shorter than its field and a name shorter than the record's
  // remainder both end in a null.
  std::string item(size, '\0');
  item.replace(0, path.size(), path);
  const std::string utf16 = Utf16(name);
  // The name field starts at byte 376 and takes two bytes per character, so 256 characters fill
  // exactly 376 + 512 = 888 bytes, the default record size; a longer name grows the string beyond
  // size.
  item.replace(376, utf16.size(), utf16);
  return item;
}

// Stores the raw bytes under HKEY_LOCAL_MACHINE, with the byte count taken from the string so
// embedded zeros are kept.
void SetBytes(const TReportMachine& machine, const std::wstring& key, const std::wstring& name,
              const std::string& bytes, DWORD type = REG_BINARY) {
  machine.SetValue(HKEY_LOCAL_MACHINE, key, name, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Expands environment variables with this process's environment, so expected paths match the
// system the test runs on; the buffer holds at most MAX_PATH characters.
std::wstring Expanded(const std::wstring& text) {
  wchar_t expanded[MAX_PATH];
  ::ExpandEnvironmentStringsW(text.c_str(), expanded, MAX_PATH);
  return expanded;
}

// The code the shell's link object gives for a file that is no shortcut, as ResolveShortcut words it.
std::wstring LoadFailure(const std::wstring& path) {
  // Declared first so the apartment outlives link and file, which are released before it.
  const TComApartment apartment;
  TComPtr<IShellLinkW> link;
  TComPtr<IPersistFile> file;
  // The || short-circuits, so QueryInterface is only tried once the link object exists.
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.ReceiveVoid())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.ReceiveVoid())))
    return L"(no link object)";
  // Loading a file that is no shortcut fails; the test takes the text of that HRESULT from this
  // system instead of a fixed code, so the expected error line matches whatever the shell reports
  // here.
  return ResultText(file->Load(path.c_str(), STGM_READ));
}

// Runs one section against the machine's sink and returns what it gathered in machine.Lines, the
// list the hosts-file test also reads directly.
TLines RunSection(TSection section, TReportMachine& machine) {
  section(machine.Sink());
  return machine.Lines;
}

// Builds the expected output of WriteShellOpenCommands: eleven file types in a fixed order, each
// with a heading, then a tab line and a blank line. With an empty argument it is the empty-machine
// output.
TLines ShellOpenCommands(const std::wstring& jsFileLines) {
  TLines lines;
  for (const wchar_t* type : {L"JSFile", L"batfile", L"exefile", L"comfile", L"scrfile", L"jsefile", L"vbefile",
                              L"wshfile", L"vbsfile", L"wsffile", L"piffile"}) {
    lines.push_back(std::wstring(type) + L"\\shell\\Open\\Command");
    // Only JSFile is given a command by the tests. The not-found line reuses the text as given, so
    // it matches only when the caller passes the command already in lower case, as the section
    // prints it.
    if (std::wstring(type) == L"JSFile" && !jsFileLines.empty())
      lines = lines + TLines{L"\t" + jsFileLines, L"File: " + jsFileLines + L" not found", L""};
    else
      lines = lines + TLines{L"\t", L""};
  }
  return lines;
}

// Runs every section on a machine with nothing planted, fixing which sections still print headings
// or blank lines and which print nothing; for example autorun gives its heading and five blank
// lines, one per group.
TEST(StartupSectionsTest, EmptyMachine) {
  // Spelled with "System" in mixed case, as the section's heading prints it.
  const std::wstring appCert = L"System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls";
  const struct {
    const char* Name;
    TSection Section;
    TLines Lines;
  } cases[] = {
      {"autorun", WriteRegistryAutorun, {L"Registry autorun:", L"", L"", L"", L"", L""}},
      {"startup folders", WriteStartupFolders, {L"", L""}},
      {"tasks", WriteScheduledTasks, {}},
      {"ini", WriteIniStartup, {}},
      {"winlogon shell", WriteWinlogonShell, {L"Registry Winlogon Shell="}},
      {"active setup", WriteActiveSetup, {}},
      {"shell open commands", WriteShellOpenCommands, ShellOpenCommands(L"")},
      {"services", WriteServices, {}},
      {"safe mode", WriteSafeModeDrivers, {L"SafeMode Drivers:", L"\tMinimal:", L"\tNetwork:"}},
      {"network domains", WriteNetworkDomains, {}},
      {"appinit", WriteAppInitDlls, {}},
      {"winsock", WriteWinsockProviders, {}},
      {"terminal server",
       WriteTerminalServerStartup,
       {L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd:", L""}},
      {"user init", WriteWinlogonUserInit, {L"HKEY_LOCAL_MACHINE\\" + Winlogon + L":", L"  Winlogon: "}},
      {"boot execute", WriteBootExecute, {L"BootExecute:"}},
      {"ifeo", WriteImageFileExecutionOptions, {}},
      {"known dlls", WriteKnownDlls, {}},
      {"ui host", WriteWinlogonUIHost, {}},
      {"notify", WriteWinlogonNotify, {L"Winlogon\\Notify:"}},
      {"print monitors", WritePrintMonitors, {}},
      {"security providers", WriteSecurityProviders, {L"SecurityProviders: "}},
      {"lsa", WriteLsaPackages, {L"Authentication Packages:", L"Notification Packages:", L"Security Packages:"}},
      {"provider order", WriteNetworkProviderOrder, {L"ProviderOrder: "}},
      {"appcert", WriteAppCertDlls, {L"HKEY_LOCAL_MACHINE\\" + appCert + L":"}},
  };
  // A fresh machine per case keeps one section's planted or written state from leaking into the
  // next; c.Name labels a failure.
  for (const auto& c : cases) {
    TReportMachine machine;
    EXPECT_EQ(Joined(RunSection(c.Section, machine)), Joined(c.Lines)) << c.Name;
  }
}

// Each case plants into a fresh machine and expects the section's lines.
struct TPlantedCase {
  // Label printed with a failing comparison.
  const char* Name;
  TSection Section;
  // Writes the case's registry values and files into the fresh machine before the section runs.
  std::function<void(const TReportMachine&)> Plant;
  // Builds the expected lines; it gets the machine so it can use its folder paths. It and
  // RunSection are arguments of one assertion, whose order C++ leaves open, so it must not rely on
  // the section having run.
  std::function<TLines(const TReportMachine&)> Lines;
};

// Plants each case into its own machine, runs its section and compares both sides as joined text,
// so a failure shows the whole output.
void CheckPlanted(const std::vector<TPlantedCase>& cases) {
  for (const auto& c : cases) {
    TReportMachine machine;
    c.Plant(machine);
    EXPECT_EQ(Joined(RunSection(c.Section, machine)), Joined(c.Lines(machine))) << c.Name;
  }
}

// Checks which Run-family keys are read and how a missing target is reported.
TEST(StartupSectionsTest, RegistryAutorun) {
  const std::wstring runOnce = RunKey + L"Once";
  // Expected block for an entry whose program is absent: value name and data as stored, then a
  // not-found line with the path in lower case.
  const TLines gone = {L"\tValue:\tApp", L"\tData:\tC:\\Gone\\app.exe", L"File: c:\\gone\\app.exe not found"};
  CheckPlanted({
      {"one entry in every group", WriteRegistryAutorun,
       [&](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, RunKey, L"App", L"C:\\Gone\\app.exe");
         m.SetString(HKEY_CURRENT_USER, runOnce, L"App", L"C:\\Gone\\app.exe");
         // Per-user Run keys are found under a SID subkey of HKEY_USERS, here S-1-5-19.
         m.SetString(HKEY_USERS, L"S-1-5-19\\" + RunKey, L"App", L"C:\\Gone\\app.exe");
         // Not one of the five keys: RunService is singular.
         m.SetString(HKEY_LOCAL_MACHINE, RunKey + L"Services", L"App", L"C:\\Gone\\app.exe");
       },
       [&](const TReportMachine&) {
         return TLines{L"Registry autorun:", L"\tHKLM\\" + RunKey} + gone + TLines{L"", L"\tHKCU\\" + runOnce} + gone +
                TLines{L"", L"", L"", L"\tHKU\\S-1-5-19\\" + RunKey} + gone + TLines{L""};
       }},
      {"a number under a Run key is shown and the section goes on", WriteRegistryAutorun,
       [&](const TReportMachine& m) {
         // A REG_DWORD under Run is printed with its type, and the HKU entry planted after it must
         // still appear, so a non-string value does not end the section.
         m.SetDword(HKEY_LOCAL_MACHINE, RunKey, L"Odd", 7);
         m.SetString(HKEY_USERS, L"S-1-5-20\\" + RunKey + L"ServiceOnce", L"App", L"C:\\Gone\\app.exe");
       },
       [&](const TReportMachine&) {
         return TLines{L"Registry autorun:",
                       L"\tHKLM\\" + RunKey,
                       L"\tValue:\tOdd",
                       L"\tData:\t7 (REG_DWORD)",
                       L"",
                       L"",
                       L"",
                       L"",
                       L"",
                       L"\tHKU\\S-1-5-20\\" + RunKey + L"ServiceOnce"} +
                gone;
       }},
  });
}

// The WriteFile paths name machine folders ("Startup", "Common Startup", "ProgramData"), and the
// expected lines find them again through m.Folders().
TEST(StartupSectionsTest, StartupFolders) {
  CheckPlanted({
      {"a program, and a folder with desktop.ini only", WriteStartupFolders,
       [](const TReportMachine& m) {
         // A plain program gets a FileInfoBlock; the Common Startup folder holding only
         // desktop.ini adds just its closing blank line and no heading.
         m.WriteFile(L"Startup\\tool.exe", "abc");
         m.WriteFile(L"Common Startup\\desktop.ini", "[.ShellClassInfo]");
       },
       [](const TReportMachine& m) {
         const std::wstring folder = m.Folders().Startup + L"\\";
         return TLines{L"Startup folder: " + folder, L"\ttool.exe"} +
                FileInfoBlock(folder + L"tool.exe", L"3", AbcMd5) + TLines{L"", L""};
       }},
      {"desktop.ini and .lnk match in any letter case, as the shell matches them", WriteStartupFolders,
       [](const TReportMachine& m) {
         // Desktop.INI is skipped though its case differs, while TOOL.LNK is treated as a shortcut
         // even though its content is not one, which gives the error line.
         m.WriteFile(L"Startup\\Desktop.INI", "abc");
         m.WriteFile(L"Common Startup\\TOOL.LNK", "abc");
       },
       [](const TReportMachine& m) {
         const std::wstring shortcut = m.Folders().CommonStartup + L"\\TOOL.LNK";
         // The user Startup folder lists nothing and so contributes only the leading blank line,
         // before the all-users heading.
         return TLines{L"", L"Startup folder: " + m.Folders().CommonStartup + L"\\", L"\tLink:\tTOOL.LNK",
                       L"\tError:\tIPersistFile::Load failed on " + shortcut + L": " + LoadFailure(shortcut), L""};
       }},
      {"a shortcut gives its target and arguments; a damaged one is named with why", WriteStartupFolders,
       [](const TReportMachine& m) {
         // The target lives under ProgramData, which the expected lines reach as
         // Folders().CommonAppData.
         const std::wstring target = m.WriteFile(L"ProgramData\\tool.exe", "abc");
         CreateShortcut(m.Folders().Startup + L"\\Tool.lnk", target, L"/min /tray");
         // Text in a .lnk file makes IPersistFile::Load fail, and the section reports that instead
         // of stopping.
         m.WriteFile(L"Common Startup\\broken.lnk", "not a shortcut");
       },
       [](const TReportMachine& m) {
         const std::wstring target = m.Folders().CommonAppData + L"\\tool.exe";
         const std::wstring broken = m.Folders().CommonStartup + L"\\broken.lnk";
         // For a good link the section prints the link name, its arguments as Params, its target
         // as File, and then the target's file info.
         return TLines{L"Startup folder: " + m.Folders().Startup + L"\\", L"\tLink:\tTool.lnk",
                       L"\tParams:\t/min /tray", L"\tFile:\t" + target} +
                FileInfoBlock(target, L"3", AbcMd5) +
                TLines{L"", L"Startup folder: " + m.Folders().CommonStartup + L"\\", L"\tLink:\tbroken.lnk",
                       L"\tError:\tIPersistFile::Load failed on " + broken + L": " + LoadFailure(broken), L""};
       }},
  });
}

// Listing "" + "\\" would list the root of the current drive as start-up programs.
TEST(StartupSectionsTest, AStartupFolderTheShellCannotGiveIsSaidToBeMissing) {
  // Builds the sink by hand from AppendTo(lines) and a folder set whose two start-up paths are
  // cleared, so the section sees folders the shell could not give.
  TReportMachine machine;
  TReportFolders folders = machine.Folders();
  folders.Startup.clear();
  folders.CommonStartup.clear();
  TLines lines;
  WriteStartupFolders(TReportSink(AppendTo(lines), folders));
  // Each missing folder still gets its heading with an empty path, a sentence naming which folder
  // is missing, and its closing blank line.
  EXPECT_EQ(lines, (TLines{L"Startup folder: ", L"\tThe current user's Startup folder could not be found.", L"",
                           L"Startup folder: ", L"\tThe all-users Startup folder could not be found.", L""}));
}

// Three files in one folder must give one heading; desktop.ini is skipped and each other file gets
// its name line and file info.
TEST(StartupSectionsTest, OneStartupHeadingPerFolder) {
  TReportMachine machine;
  for (const wchar_t* name : {L"desktop.ini", L"a.txt", L"b.txt"})
    machine.WriteFile(L"Startup\\" + std::wstring(name), "abc");
  const std::wstring folder = machine.Folders().Startup + L"\\";
  const TLines heading = {L"Startup folder: " + folder};
  const TLines a = TLines{L"\ta.txt"} + FileInfoBlock(folder + L"a.txt", L"3", AbcMd5);
  const TLines b = TLines{L"\tb.txt"} + FileInfoBlock(folder + L"b.txt", L"3", AbcMd5);
  const TLines tail = {L"", L""};
  // The file system decides the order of the two entries.
  const TLines lines = RunSection(WriteStartupFolders, machine);
  // Both orders are accepted because the listing follows the file system; Joined(lines) shows the
  // actual output on failure.
  EXPECT_TRUE(lines == heading + a + b + tail || lines == heading + b + a + tail) << Joined(lines);
}

// The shortcut's target and arguments come back exactly as stored, quotes included; a 100-byte
// file of x characters and a path that does not exist both raise EComError.
TEST(ShellLinkInfoTest, TargetAndArgumentsOrAnError) {
  TReportMachine machine;
  const std::wstring link = machine.Folders().Startup + L"\\app.lnk";
  CreateShortcut(link, L"C:\\Program Files\\App\\app.exe", L"--start \"quoted arg\"");
  const TShortcut shortcut = ResolveShortcut(link);
  EXPECT_EQ(shortcut.Target, L"C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(shortcut.Arguments, L"--start \"quoted arg\"");

  const std::wstring junk = machine.WriteFile(L"junk.lnk", std::string(100, 'x'));
  EXPECT_THROW(ResolveShortcut(junk), EComError);
  EXPECT_THROW(ResolveShortcut(machine.Folders().Startup + L"\\missing.lnk"), EComError);
}

// Each case writes one task file and checks the application name read after its 72-byte fixed
// part.
TEST(StartupSectionsTest, ScheduledTasks) {
  // 3 + 700 + 4 = 707 characters, 1414 bytes after the fixed part, so the name must be read across
  // more than one read.
  const std::wstring longName = L"C:\\" + std::wstring(700, L'a') + L".exe";
  const struct {
    const char* Name;
    std::string Bytes;
    std::wstring Application;
  } cases[] = {
      {"name ends at a null", JobFile(Utf16(L"C:\\Gone\\Task.exe") + std::string(2, '\0') + Utf16(L"after")),
       L"C:\\Gone\\Task.exe"},
      {"name ends at the end of the file", JobFile(Utf16(L"C:\\Gone\\Task.exe")), L"C:\\Gone\\Task.exe"},
      {"a name longer than one read", JobFile(Utf16(longName)), longName},
      {"74 bytes hold one character", JobFile(Utf16(L"x")), L"x"},
      {"73 bytes hold none", JobFile("x"), L""},
      {"a stray odd byte at the end", JobFile(Utf16(L"ab") + "c"), L"ab"},
  };
  for (const auto& c : cases) {
    TReportMachine machine;
    machine.WriteFile(L"Windows\\Tasks\\task.job", c.Bytes);
    // The expected output is the heading and file name, then a not-found line only when a name was
    // read, placed before the tab line that holds the name itself.
    TLines expected = {L"Windows tasks files:", L"\ttask.job"};
    if (!c.Application.empty()) expected.push_back(L"File: " + LowerCaseName(c.Application) + L" not found");
    expected.push_back(L"\t" + c.Application);
    EXPECT_EQ(Joined(RunSection(WriteScheduledTasks, machine)), Joined(expected)) << c.Name;
  }
}

// The lines after the heading, one group per task file.
std::vector<TLines> TaskGroups(const TLines& lines) {
  std::vector<TLines> groups;
  // Starts at 1 to skip the "Windows tasks files:" heading.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (groups.empty() || lines[i].ends_with(L".job")) groups.emplace_back();
    groups.back().push_back(lines[i]);
  }
  return groups;
}

// Checks that a task file with no name shows an empty name rather than the previous file's.
TEST(StartupSectionsTest, EachTaskHasItsOwnApplication) {
  TReportMachine machine;
  const std::wstring first = machine.WriteFile(L"ProgramData\\first.exe", "abc");
  const std::wstring second = machine.WriteFile(L"ProgramData\\second.exe", "abc");
  // The two zero bytes end the name with a UTF-16 null.
  machine.WriteFile(L"Windows\\Tasks\\a.job", JobFile(Utf16(first) + std::string(2, '\0')));
  // A single byte after the fixed part holds no character, so b.job's group must be only its name
  // line and an empty tab line.
  machine.WriteFile(L"Windows\\Tasks\\b.job", JobFile("x"));
  // This name has no terminator and ends at the end of the file.
  machine.WriteFile(L"Windows\\Tasks\\c.job", JobFile(Utf16(second)));
  // Not a .job file, so it must not appear in the listing at all.
  machine.WriteFile(L"Windows\\Tasks\\d.txt", JobFile(Utf16(L"not a task")));
  // Whatever order the file system gives, a name carried over from the
  // file before shows in the next one's group.
  const std::vector<TLines> expected = {
      TLines{L"\ta.job"} + FileInfoBlock(first, L"3", AbcMd5) + TLines{L"\t" + first},
      TLines{L"\tb.job", L"\t"},
      TLines{L"\tc.job"} + FileInfoBlock(second, L"3", AbcMd5) + TLines{L"\t" + second},
  };
  const TLines lines = RunSection(WriteScheduledTasks, machine);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], L"Windows tasks files:");
  const std::vector<TLines> groups = TaskGroups(lines);
  // Compares whole groups regardless of order, so the file system's listing order does not matter
  // but each group's content does.
  EXPECT_TRUE(std::is_permutation(groups.begin(), groups.end(), expected.begin(), expected.end())) << Joined(lines);
}

// Only the [boot] sections are read: run and load from win.ini, and Shell from system.ini unless
// it is Explorer.exe in any letter case. Empty values print nothing, and the output spells Shell=
// itself, whatever case the file uses.
TEST(StartupSectionsTest, IniStartupReadsTheBootSectionOnly) {
  const struct {
    const char* Name;
    const char* WinIni;
    const char* SystemIni;
    TLines Lines;
  } cases[] = {
      {"run= in [windows] is not start-up", "[windows]\r\nrun=C:\\a.exe\r\nload=C:\\b.exe\r\n", nullptr, {}},
      {"boot entries",
       "[windows]\r\nrun=C:\\no.exe\r\n[boot]\r\nrun=C:\\a.exe\r\nload=C:\\b.exe\r\n",
       "[boot]\r\nShell=Explorer.exe\r\n",
       {L"Program started via win.ini run=C:\\a.exe", L"Program started via win.ini load=C:\\b.exe"}},
      {"Explorer.exe in any letter case is the system's own shell", nullptr, "[boot]\r\nshell=EXPLORER.EXE\r\n", {}},
      {"a shell other than Explorer.exe",
       nullptr,
       "[boot]\r\nshell=explorer.exe.bak\r\n",
       {L"Program started via system.ini Shell=explorer.exe.bak"}},
      {"empty values", "[boot]\r\nrun=\r\n", "[boot]\r\nShell=\r\n", {}},
  };
  for (const auto& c : cases) {
    TReportMachine machine;
    // A null entry leaves that file absent, so the section must cope with a missing win.ini or
    // system.ini.
    if (c.WinIni) machine.WriteFile(L"Windows\\win.ini", c.WinIni);
    if (c.SystemIni) machine.WriteFile(L"Windows\\system.ini", c.SystemIni);
    EXPECT_EQ(Joined(RunSection(WriteIniStartup, machine)), Joined(c.Lines)) << c.Name;
  }
}

TEST(StartupSectionsTest, IniValueLongerThanAFirstRead) {
  TReportMachine machine;
  // 3 + 600 + 4 = 607 characters, which the section must read whole rather than cut at a first
  // buffer.
  const std::string value = "C:\\" + std::string(600, 'v') + ".exe";
  machine.WriteFile(L"Windows\\win.ini", "[boot]\r\nload=" + value + "\r\n");
  // The value is plain ASCII, so widening it byte by byte gives the expected text; Joined ends the
  // single line with a newline.
  EXPECT_EQ(Joined(RunSection(WriteIniStartup, machine)),
            L"Program started via win.ini load=" + std::wstring(value.begin(), value.end()) + L"\n");
}

// Runs one planted case for each registry-driven section, checking what is printed, what is
// skipped, and how numbers and missing files are shown.
TEST(StartupSectionsTest, RegistrySections) {
  const std::wstring activeSetup = L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components";
  const std::wstring ifeo = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options";
  const std::wstring monitors = L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors";
  const std::wstring sessionManager = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  const std::wstring lsa = L"SYSTEM\\CurrentControlSet\\Control\\Lsa";
  // The literal's own terminator adds the final null, so sizeof covers both strings and the list's
  // ending double null.
  const wchar_t bootExecute[] = L"autocheck autochk *\0lsdelete\0";
  CheckPlanted({
      {"winlogon shell explorer in any case", WriteWinlogonShell,
       [&](const TReportMachine& m) { m.SetString(HKEY_LOCAL_MACHINE, Winlogon, L"Shell", L"Explorer.EXE"); },
       [](const TReportMachine&) { return TLines{}; }},
      {"winlogon shell replaced", WriteWinlogonShell,
       [&](const TReportMachine& m) { m.SetString(HKEY_LOCAL_MACHINE, Winlogon, L"Shell", L"Explorer.exe evil.exe"); },
       [](const TReportMachine&) { return TLines{L"Registry Winlogon Shell=Explorer.exe evil.exe"}; }},
      {"active setup component", WriteActiveSetup,
       [&](const TReportMachine& m) {
         // The key's default value becomes Name; StubPath's program is checked without its " /s"
         // arguments. The component {DEF} has no values, so its fields are empty and no File line
         // follows.
         const std::wstring key = activeSetup + L"\\{ABC}";
         m.SetString(HKEY_LOCAL_MACHINE, key, L"", L"Component");
         m.SetString(HKEY_LOCAL_MACHINE, key, L"StubPath", L"C:\\Gone\\stub.exe /s");
         m.CreateKey(HKEY_LOCAL_MACHINE, activeSetup + L"\\{DEF}");
       },
       [&](const TReportMachine&) {
         return TLines{L"HKEY_LOCAL_MACHINE\\" + activeSetup + L":",
                       L"\tName:\tComponent",
                       L"\tComponentId:\t",
                       L"\tSubKey:\t{ABC}",
                       L"\tStubPath:\tC:\\Gone\\stub.exe /s",
                       L"File: c:\\gone\\stub.exe not found",
                       L"",
                       L"\tName:\t",
                       L"\tComponentId:\t",
                       L"\tSubKey:\t{DEF}",
                       L"\tStubPath:\t",
                       L""};
       }},
      {"active setup key without components", WriteActiveSetup,
       [&](const TReportMachine& m) { m.CreateKey(HKEY_LOCAL_MACHINE, activeSetup); },
       [](const TReportMachine&) { return TLines{}; }},
      {"shell open command", WriteShellOpenCommands,
       [](const TReportMachine& m) {
         m.SetString(HKEY_CLASSES_ROOT, L"JSFile\\shell\\Open\\Command", L"", L"c:\\gone\\wscript.exe");
       },
       [](const TReportMachine&) { return ShellOpenCommands(L"c:\\gone\\wscript.exe"); }},
      {"safe mode drivers", WriteSafeModeDrivers,
       [](const TReportMachine& m) {
         // The subkey names under Minimal and Network are listed as Key lines under their group
         // headings.
         m.CreateKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Minimal\\disk");
         m.CreateKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Network\\ndis");
       },
       [](const TReportMachine&) {
         return TLines{L"SafeMode Drivers:", L"\tMinimal:", L"\tKey:\tdisk", L"\tNetwork:", L"\tKey:\tndis"};
       }},
      {"appinit", WriteAppInitDlls,
       [](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", L"AppInit_DLLs",
                     L"C:\\Gone\\hook.dll");
       },
       [](const TReportMachine&) { return TLines{L"AppInit_DLLs = C:\\Gone\\hook.dll"}; }},
      {"winlogon user init", WriteWinlogonUserInit,
       [&](const TReportMachine& m) { m.SetString(HKEY_LOCAL_MACHINE, Winlogon, L"UserInit", L"userinit.exe,"); },
       [&](const TReportMachine&) {
         return TLines{L"HKEY_LOCAL_MACHINE\\" + Winlogon + L":", L"  Winlogon: userinit.exe,"};
       }},
      {"terminal server start-up", WriteTerminalServerStartup,
       [](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd",
                     L"StartupPrograms", L"rdpclip");
       },
       [](const TReportMachine&) {
         return TLines{L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd:",
                       L"  rdpclip"};
       }},
      {"boot execute", WriteBootExecute,
       [&](const TReportMachine& m) {
         m.SetValue(HKEY_LOCAL_MACHINE, sessionManager, L"BootExecute", REG_MULTI_SZ, bootExecute, sizeof bootExecute);
       },
       [](const TReportMachine&) {
         return TLines{L"BootExecute:", L"\tMultiStrData:\tautocheck autochk *", L"\tMultiStrData:\tlsdelete"};
       }},
      {"debuggers, none and a number", WriteImageFileExecutionOptions,
       [&](const TReportMachine& m) {
         // Only subkeys with a Debugger value are listed, so b.exe with only GlobalFlag is
         // skipped; c.exe's REG_DWORD is printed with its type.
         m.SetString(HKEY_LOCAL_MACHINE, ifeo + L"\\a.exe", L"Debugger", L"C:\\Gone\\dbg.exe");
         m.SetString(HKEY_LOCAL_MACHINE, ifeo + L"\\b.exe", L"GlobalFlag", L"2");
         m.SetDword(HKEY_LOCAL_MACHINE, ifeo + L"\\c.exe", L"Debugger", 1);
       },
       [&](const TReportMachine&) {
         return TLines{L"HKEY_LOCAL_MACHINE\\" + ifeo + L":", L"  a.exe = C:\\Gone\\dbg.exe",
                       L"  c.exe = 1 (REG_DWORD)"};
       }},
      {"known dlls", WriteKnownDlls,
       [&](const TReportMachine& m) {
         // The data names a bare DLL; the expected info is for the file in the System folder,
         // which exists here.
         m.WriteFile(L"Windows\\system32\\kernel32.dll", "abc");
         m.SetString(HKEY_LOCAL_MACHINE, sessionManager + L"\\KnownDLLs", L"kernel32", L"kernel32.dll");
       },
       [&](const TReportMachine& m) {
         return TLines{L"\tHKLM\\" + sessionManager + L"\\KnownDLLs", L"\tValue:\tkernel32", L"\tData:\tkernel32.dll"} +
                FileInfoBlock(m.Folders().System + L"\\kernel32.dll", L"3", AbcMd5);
       }},
      {"ui host", WriteWinlogonUIHost,
       [&](const TReportMachine& m) { m.SetString(HKEY_LOCAL_MACHINE, Winlogon, L"UIHost", L"logonui.exe"); },
       [](const TReportMachine&) { return TLines{L"UIHost: logonui.exe"}; }},
      {"notify packages, a number among them", WriteWinlogonNotify,
       [&](const TReportMachine& m) {
         // a's REG_DWORD is printed with its type, b's missing DLL gets a not-found line, and c,
         // with no DLLName, is skipped.
         m.SetDword(HKEY_LOCAL_MACHINE, Winlogon + L"\\Notify\\a", L"DLLName", 3);
         m.SetString(HKEY_LOCAL_MACHINE, Winlogon + L"\\Notify\\b", L"DLLName", L"C:\\Gone\\notify.dll");
         m.CreateKey(HKEY_LOCAL_MACHINE, Winlogon + L"\\Notify\\c");
       },
       [&](const TReportMachine&) {
         return TLines{L"Winlogon\\Notify:", L"HKEY_LOCAL_MACHINE\\" + Winlogon + L"\\Notify:", L"  a = 3 (REG_DWORD)",
                       L"  b = C:\\Gone\\notify.dll", L"File: c:\\gone\\notify.dll not found"};
       }},
      {"print monitors", WritePrintMonitors,
       [&](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, monitors + L"\\Local Port", L"Driver", L"pm-no-such-spooler.dll");
         // A monitor with no Driver value is skipped; the bare driver name is checked and reported
         // as given.
         m.CreateKey(HKEY_LOCAL_MACHINE, monitors + L"\\No Driver");
       },
       [&](const TReportMachine&) {
         return TLines{L"HKEY_LOCAL_MACHINE\\" + monitors + L":", L"  Local Port = pm-no-such-spooler.dll",
                       L"File: pm-no-such-spooler.dll not found"};
       }},
      {"security providers", WriteSecurityProviders,
       [](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\SecurityProviders", L"SecurityProviders",
                     L"msapsspc.dll, schannel.dll");
       },
       [](const TReportMachine&) { return TLines{L"SecurityProviders: msapsspc.dll, schannel.dll"}; }},
      {"lsa packages", WriteLsaPackages,
       [&](const TReportMachine& m) {
         // Plain REG_SZ values are shown as one-item MultiStrData lists, and Notification Packages
         // keeps its heading with no entries.
         m.SetString(HKEY_LOCAL_MACHINE, lsa, L"Authentication Packages", L"msv1_0");
         m.SetString(HKEY_LOCAL_MACHINE, lsa, L"Security Packages", L"kerberos");
       },
       [](const TReportMachine&) {
         return TLines{L"Authentication Packages:", L"\tMultiStrData:\tmsv1_0", L"Notification Packages:",
                       L"Security Packages:", L"\tMultiStrData:\tkerberos"};
       }},
      {"provider order", WriteNetworkProviderOrder,
       [](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order",
                     L"ProviderOrder", L"LanmanWorkstation,RDPNP");
       },
       [](const TReportMachine&) { return TLines{L"ProviderOrder: LanmanWorkstation,RDPNP"}; }},
      {"appcert dlls", WriteAppCertDlls,
       [](const TReportMachine& m) {
         m.SetString(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls", L"cert",
                     L"C:\\Gone\\cert.dll");
       },
       [](const TReportMachine&) {
         return TLines{L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls:",
                       L"\tHKLM\\System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls", L"\tValue:\tcert",
                       L"\tData:\tC:\\Gone\\cert.dll", L"File: c:\\gone\\cert.dll not found"};
       }},
  });
}

// Lines starting with # at the first column and empty lines are dropped; an indented comment is
// kept with its spaces; a tab is shown as \t; the last line is read without a closing CRLF.
TEST(StartupSectionsTest, HostsFile) {
  TReportMachine machine;
  machine.WriteFile(L"Windows\\system32\\drivers\\etc\\hosts",
                    "# comment\r\n\r\n127.0.0.1 localhost\r\n   # indented comment\r\n#::1 localhost\r\n\t10.0.0.1 a");
  EXPECT_EQ(Joined(RunSection(WriteHostsFile, machine)),
            Joined({L"Hosts file entries:", L"  127.0.0.1 localhost", L"     # indented comment", L"  \\t10.0.0.1 a"}));
}

TEST(StartupSectionsTest, MissingHostsFileRaisesAfterItsHeading) {
  TReportMachine machine;
  // The heading is written before the section throws EReportError for the missing file, so a
  // caller's report keeps it.
  EXPECT_THROW(WriteHostsFile(machine.Sink()), EReportError);
  EXPECT_EQ(Joined(machine.Lines), L"Hosts file entries:\n");
}

// Checks how service image paths are normalised and how display names, DLLs and non-string values
// are printed; each service ends with a blank line and always gets an ImagePath line.
TEST(StartupSectionsTest, Services) {
  const wchar_t multiName[] = L"First name\0Second name\0";
  CheckPlanted({
      {"image paths made readable", WriteServices,
       [&](const TReportMachine& m) {
         m.WriteFile(L"Windows\\system32\\drivers\\bar.sys", "abc");
         m.SetString(HKEY_LOCAL_MACHINE, Services + L"\\a_bar", L"DisplayName", L"Bar driver");
         // A relative REG_EXPAND_SZ path, printed in lower case and resolved under the System
         // folder, where the file exists.
         m.SetString(HKEY_LOCAL_MACHINE, Services + L"\\a_bar", L"ImagePath", L"System32\\DRIVERS\\bar.sys",
                     REG_EXPAND_SZ);
         m.SetString(HKEY_LOCAL_MACHINE, Services + L"\\b_foo", L"ImagePath",
                     L"\\SystemRoot\\System32\\drivers\\foo.sys");
         m.SetString(HKEY_LOCAL_MACHINE, Services + L"\\c_native", L"ImagePath", L" \\??\\C:\\Gone\\Native.EXE \r\n");
       },
       [&](const TReportMachine& m) {
         // The not-found path for b_foo goes through Expanded so it matches this system's
         // %SystemRoot%.
         return TLines{L"  a_bar", L"DisplayName:\tBar driver", L"ImagePath:\tsystem32\\drivers\\bar.sys"} +
                FileInfoBlock(m.Folders().System + L"\\drivers\\bar.sys", L"3", AbcMd5) +
                TLines{L"",
                       L"  b_foo",
                       L"ImagePath:\t%SystemRoot%\\system32\\drivers\\foo.sys",
                       L"File: " + LowerCaseName(Expanded(L"%SystemRoot%\\drivers\\foo.sys")) + L" not found",
                       L"",
                       L"  c_native",
                       L"ImagePath:\tc:\\gone\\native.exe",
                       L"File: c:\\gone\\native.exe not found",
                       L""};
       }},
      {"display names by kind, service DLL, a numeric image path", WriteServices,
       [&](const TReportMachine& m) {
         // A REG_MULTI_SZ display name gives one MultiStrData line per string; sizeof includes the
         // list's ending double null.
         m.SetValue(HKEY_LOCAL_MACHINE, Services + L"\\a_multi", L"DisplayName", REG_MULTI_SZ, multiName,
                    sizeof multiName);
         // A numeric DisplayName prints nothing, while the numeric ImagePath is shown as 5
         // (REG_DWORD).
         m.SetDword(HKEY_LOCAL_MACHINE, Services + L"\\b_number", L"DisplayName", 1);
         m.SetDword(HKEY_LOCAL_MACHINE, Services + L"\\b_number", L"ImagePath", 5);
         // ServiceDll comes from the Parameters subkey; its line is trimmed but keeps its case,
         // while the not-found line is lower-cased.
         m.SetString(HKEY_LOCAL_MACHINE, Services + L"\\c_dll\\Parameters", L"ServiceDll", L"  C:\\Gone\\Svc.DLL ");
       },
       [](const TReportMachine&) {
         return TLines{L"  a_multi",
                       L"\tMultiStrData:\tFirst name",
                       L"\tMultiStrData:\tSecond name",
                       L"ImagePath:\t",
                       L"",
                       L"  b_number",
                       L"ImagePath:\t5 (REG_DWORD)",
                       L"",
                       L"  c_dll",
                       L"ImagePath:\t",
                       L"ServiceDll:\tC:\\Gone\\Svc.DLL",
                       L"File: c:\\gone\\svc.dll not found",
                       L""};
       }},
  });
}

TEST(StartupSectionsTest, NetworkDomains) {
  const std::wstring interfaces = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
  TReportMachine machine;
  // Values are looked for under both CurrentControlSet and ControlSet001; the two VxD lines carry
  // the HKEY_LOCAL_MACHINE prefix and the others do not.
  machine.SetString(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\VxD\\MSTCP", L"Domain", L"a.example");
  machine.SetString(HKEY_LOCAL_MACHINE, L"System\\ControlSet001\\Services\\VxD\\MSTCP", L"NameServer", L"10.0.0.1");
  // An empty Domain, here and under interface {1}, prints nothing.
  machine.SetString(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Services\\Tcpip\\Parameters", L"Domain", L"");
  machine.SetString(HKEY_LOCAL_MACHINE, L"System\\ControlSet001\\Services\\Tcpip\\Parameters", L"SearchList",
                    L"b.example");
  machine.SetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony", L"DomainName",
                    L"c.example");
  machine.SetString(HKEY_LOCAL_MACHINE, interfaces + L"\\{1}", L"Domain", L"");
  // Interface values are reported against the Interfaces key, not the {2} subkey.
  machine.SetString(HKEY_LOCAL_MACHINE, interfaces + L"\\{2}", L"Domain", L"d.example");
  EXPECT_EQ(Joined(RunSection(WriteNetworkDomains, machine)),
            Joined({L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\VxD\\MSTCP: Domain = a.example",
                    L"HKEY_LOCAL_MACHINE\\System\\ControlSet001\\Services\\VxD\\MSTCP: NameServer = 10.0.0.1",
                    L"System\\ControlSet001\\Services\\Tcpip\\Parameters: SearchList = b.example",
                    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony: DomainName = c.example",
                    interfaces + L": Domain = d.example"}));
}

TEST(StartupSectionsTest, WinsockProviders) {
  TReportMachine machine;
  SetBytes(machine, Catalog + L"\\000000000001", L"PackedCatalogItem",
           CatalogItem("C:\\Gone\\caf\xE9.dll", L"MSAFD Tcpip [TCP/IP]"));
  // A catalogue subkey with no PackedCatalogItem still gives an empty Name and Path pair and no
  // File line.
  machine.CreateKey(HKEY_LOCAL_MACHINE, Catalog + L"\\000000000002");
  SetBytes(machine, Catalog + L"\\000000000003", L"PackedCatalogItem",
           CatalogItem("C:\\Gone\\big.dll", L"Too big", 889));
  // A path that fills its field and a name that runs to the record's end.
  SetBytes(machine, Catalog + L"\\000000000004", L"PackedCatalogItem",
           CatalogItem(std::string(300, 'p'), std::wstring(256, L'n')));
  EXPECT_EQ(Joined(RunSection(WriteWinsockProviders, machine)),
            Joined({L"LSP protocols:", L"\tName:\tMSAFD Tcpip [TCP/IP]", L"\tPath:\tC:\\Gone\\caf\u00E9.dll",
                    L"File: c:\\gone\\caf\u00E9.dll not found", L"\tName:\t", L"\tPath:\t", L"\tName:\t", L"\tPath:\t",
                    L"\tName:\t" + std::wstring(256, L'n'), L"\tPath:\t" + std::wstring(260, L'p'),
                    L"File: " + std::wstring(260, L'p') + L" not found"}));
}

// Names and data are the machine's, and a hostile machine writes what it
// likes into them: each stays on its own line, its control characters
// escaped, and no line of the report is made by it.
TEST(StartupSectionsTest, NoEntryMakesALineOfTheReport) {
  const std::wstring bho = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
  // Data built to look like a second entry's file block if its line breaks were printed as they
  // are.
  const std::wstring fileBlock = L"x\r\nFile info:\tC:\\Forged.exe\r\n\tSize:\t1";
  CheckPlanted({
      {"Run data with a line break and a made-up file block", WriteRegistryAutorun,
       [&](const TReportMachine& m) { m.SetString(HKEY_LOCAL_MACHINE, RunKey, L"Forged", fileBlock); },
       [](const TReportMachine&) {
         return TLines{L"Registry autorun:",
                       L"\tHKLM\\" + RunKey,
                       L"\tValue:\tForged",
                       L"\tData:\tx\\r\\nFile info:\\tC:\\Forged.exe\\r\\n\\tSize:\\t1",
                       L"File: x not found",  // the first line is the command
                       L"",
                       L"",
                       L"",
                       L"",
                       L""};
       }},
      {"random binary data", WriteRegistryAutorun,
       [](const TReportMachine& m) {
         // 15 bytes with the literal's null; sizeof - 1 stores 14, read as the seven UTF-16 units
         // A, LF, CR, 0x01, TAB, 0x1B, B.
         const char bytes[] = "A\0\n\0\r\0\x01\0\t\0\x1B\0B\0";
         m.SetValue(HKEY_LOCAL_MACHINE, RunKey, L"Binary", REG_BINARY, bytes, sizeof bytes - 1);
       },
       [](const TReportMachine&) {
         return TLines{L"Registry autorun:",
                       L"\tHKLM\\" + RunKey,
                       L"\tValue:\tBinary",
                       L"\tData:\tA\\n\\r\\x01\\t\\x1BB",
                       L"File: a not found",
                       L"",
                       L"",
                       L"",
                       L"",
                       L""};
       }},
      {"a class name with a made-up Path line", WriteBrowserHelperObjects,
       [&](const TReportMachine& m) {
         // A key name holding CR LF and a heading is escaped in the ID line, and no Name or Path
         // is found for it.
         m.CreateKey(HKEY_LOCAL_MACHINE, bho + L"\\{7-forged}");
         m.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{7-forged}", L"", L"Evil\r\n\tPath:\tC:\\Forged.dll");
         m.SetString(HKEY_CLASSES_ROOT, L"CLSID\\{7-forged}\\InprocServer32", L"", L"C:\\Gone\\helper.dll");
       },
       [](const TReportMachine&) {
         return TLines{L"BHO:",
                       L"\tID:\t{7-forged}",
                       L"\tName:\tEvil\\r\\n\\tPath:\\tC:\\Forged.dll",
                       L"\tPath:\tC:\\Gone\\helper.dll",
                       L"File: c:\\gone\\helper.dll not found",
                       L""};
       }},
      {"a helper object's key named like a heading", WriteBrowserHelperObjects,
       [&](const TReportMachine& m) { m.CreateKey(HKEY_LOCAL_MACHINE, bho + L"\\crlf\r\nBHO:"); },
       [](const TReportMachine&) {
         return TLines{L"BHO:", L"\tID:\tcrlf\\r\\nBHO:", L"\tName:\t", L"\tPath:\t", L""};
       }},
      {"a service named like a heading", WriteServices,
       [](const TReportMachine& m) { m.CreateKey(HKEY_LOCAL_MACHINE, Services + L"\\x\r\nProcesses:"); },
       [](const TReportMachine&) {
         // A service key name with a line break is escaped the same way in its name line.
         return TLines{L"  x\\r\\nProcesses:", L"ImagePath:\t", L""};
       }},
      {"a Winsock entry with made-up Path, File info and Size lines", WriteWinsockProviders,
       [](const TReportMachine& m) {
         // Both the 8-bit path and the UTF-16 name carry line breaks; each is escaped on its own
         // line, and the not-found check uses the path up to the first break.
         SetBytes(m, Catalog + L"\\000000000001", L"PackedCatalogItem",
                  CatalogItem("C:\\Gone\\lsp.dll\r\nFile info:\tC:\\Forged.dll\r\n\tSize:\t1",
                              L"Lsp\r\n\tPath:\tC:\\Forged.dll"));
       },
       [](const TReportMachine&) {
         return TLines{L"LSP protocols:", L"\tName:\tLsp\\r\\n\\tPath:\\tC:\\Forged.dll",
                       L"\tPath:\tC:\\Gone\\lsp.dll\\r\\nFile info:\\tC:\\Forged.dll\\r\\n\\tSize:\\t1",
                       L"File: c:\\gone\\lsp.dll not found"};
       }},
  });
}

// A value far longer than any path: the system would expand only its first
// 32766 characters, which must not be taken for the file it names.
TEST(StartupSectionsTest, AHugeValueIsWrittenWholeAndNamesNoFile) {
  // 8 + 1,048,576 + 4 = 1,048,588 characters, far beyond the 32766 the comment above names.
  const std::wstring huge = L"C:\\Gone\\" + std::wstring(1 << 20, L'h') + L".exe";
  CheckPlanted({
      {"a 1 MB Run value", WriteRegistryAutorun,
       [&](const TReportMachine& m) { m.SetString(HKEY_LOCAL_MACHINE, RunKey, L"Huge", huge); },
       [&](const TReportMachine&) {
         // The Data line holds the whole value, and the not-found line names an empty path, so no
         // file is taken from a truncated expansion.
         return TLines{L"Registry autorun:",
                       L"\tHKLM\\" + RunKey,
                       L"\tValue:\tHuge",
                       L"\tData:\t" + huge,
                       L"File:  not found",
                       L"",
                       L"",
                       L"",
                       L"",
                       L""};
       }},
  });
}

}  // namespace

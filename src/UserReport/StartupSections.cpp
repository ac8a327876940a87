/*
 * Writes the startup-related sections of a system report through a TReportSink: registry run keys,
 * Startup folders, scheduled task files, ini entries, services, Winsock catalogue entries, and
 * Winlogon, LSA and Session Manager values. Each public Write* function reads from the registry, a
 * folder or a file and emits lines with sink.AddLine, passing outside text through EscapeControls
 * or OutsideLine first. The helpers in the anonymous namespace are shared by several sections:
 * WriteWhenSet and WriteSubkeyValueLines list what the default registry view holds, then, when
 * OtherViewOf offers a second view, only what differs there, tagged with that view's Mark. A
 * shortcut or task file that cannot be read is reported or logged for that entry alone, and the
 * section goes on.
 */
#include "ReportSections.h"

#include "ShellLinkInfo.h"
#include "common/Environment.h"
#include "common/Names.h"
#include "common/Trim.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"
#include "core/Logger.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr TRootKey Machine = TRootKey::LocalMachine;

// Shared by the Shell, UserInit, UIHost and Notify sections, so they all read the same Winlogon
// key.
const std::wstring WinlogonKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::wstring ServicesKey = L"SYSTEM\\CurrentControlSet\\Services";

// The heading that names a key of HKEY_LOCAL_MACHINE in full.
std::wstring MachineHeading(const std::wstring& key) { return L"HKEY_LOCAL_MACHINE\\" + key + L":"; }

using TValuesWriter = void (*)(TRootKey root, const std::wstring& key, const TReportSink& sink);

// Calls write once for each of the five run keys, in this fixed order, under root with prefix put
// in front. The prefix is either empty or a profile subkey ending in a backslash, so ".DEFAULT\\"
// gives ".DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Run" under Users.
void WriteRunKeys(TRootKey root, const std::wstring& prefix, TValuesWriter write, const TReportSink& sink) {
  for (const wchar_t* key :
       {L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\RunService",
        L"Software\\Microsoft\\Windows\\CurrentVersion\\RunServiceOnce"})
    write(root, prefix + key, sink);
}

// The names of a folder's entries matching the pattern, folders included,
// in the order the file system gives them; none when nothing matches.
std::vector<std::wstring> ListFolder(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  // A failed FindFirstFileW, including one where nothing matches, yields an empty list.
  const TFindHandle find(::FindFirstFileW(pattern.c_str(), &found));
  if (!find) return names;
  // FindFirstFileW has already put the first match in found, so the loop records it before the
  // first FindNextFileW call.
  do names.emplace_back(found.cFileName);
  while (::FindNextFileW(find.Get(), &found));
  return names;
}

// The Link line comes first so that a shortcut that fails to resolve is still named above its
// Error line.
void WriteShortcutEntry(const std::wstring& folder, const std::wstring& name, const TReportSink& sink) {
  sink.AddLine(L"\tLink:\t" + EscapeControls(name));
  try {
    // folder ends in a backslash (WriteStartupFolders adds it), so the concatenation is the
    // shortcut's full path.
    const TShortcut shortcut = ResolveShortcut(folder + name);
    sink.AddLine(L"\tParams:\t" + EscapeControls(shortcut.Arguments));
    sink.AddLine(L"\tFile:\t" + EscapeControls(shortcut.Target));
    WriteFileInfo(shortcut.Target, sink);
  } catch (...) {
    // A damaged shortcut is itself a finding: it is named with why, and the
    // folder's other entries follow.
    sink.AddLine(L"\tError:\t" + EscapeControls(ErrorText(std::current_exception())));
  }
}

void WriteStartupFolder(const std::wstring& folder, const TReportSink& sink) {
  bool headed = false;
  // "*.*" matches every entry, folders included, so the filters below decide what is reported.
  for (const std::wstring& name : ListFolder(folder + L"*.*")) {
    // Skips the two directory entries and desktop.ini, comparing the latter with SameName.
    if (name == L"." || name == L".." || SameName(name, L"desktop.ini")) continue;
    // The heading is written only once a reportable entry turns up, so an empty folder adds no
    // lines at all.
    if (!headed) sink.AddLine(L"Startup folder: " + EscapeControls(folder));
    headed = true;
    // Shortcuts are resolved to their target and arguments; any other entry is reported by name,
    // with the file info of the entry itself.
    if (EndsWithName(name, L".lnk")) {
      WriteShortcutEntry(folder, name, sink);
    } else {
      sink.AddLine(L"\t" + EscapeControls(name));
      WriteFileInfo(folder + name, sink);
    }
  }
}

// Appends the task's application name, the UTF-16 text from byte 72 up to a
// null or the end of the file, to application as it is read; raises
// EWin32Error when the file cannot be read.
void ReadTaskApplication(const std::wstring& path, std::wstring& application) {
  constexpr LONGLONG NameOffset = 72;
  // The wide share mode lets the file be opened even while another process holds it open for
  // writing or deleting.
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError(L"CreateFileW", path);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) ThrowLastError(L"GetFileSizeEx", path);
  // A file of fewer than 74 bytes has no full UTF-16 character at offset 72, so application is
  // left as it was.
  if (size.QuadPart < NameOffset + 2) return;
  LARGE_INTEGER offset;
  offset.QuadPart = NameOffset;
  if (!::SetFilePointerEx(file.Get(), offset, nullptr, FILE_BEGIN)) ThrowLastError(L"SetFilePointerEx", path);
  std::array<wchar_t, 256> chunk;
  for (;;) {
    DWORD read = 0;
    // Each read asks for 512 bytes, which is 256 characters.
    if (!::ReadFile(file.Get(), chunk.data(), sizeof chunk, &read, nullptr)) ThrowLastError(L"ReadFile", path);
    // An odd trailing byte is dropped by the integer division: a read of 5 bytes gives 2
    // characters.
    const auto end = chunk.begin() + read / sizeof(wchar_t);
    const auto null = std::find(chunk.begin(), end, L'\0');
    application.append(chunk.begin(), null);
    // The loop stops at a null or at a short read, which means the end of the file. A
    // 300-character name with no null takes a full 512-byte read, then a second read for the rest.
    if (null != end || read < sizeof chunk) return;
  }
}

// A private-profile read of the [boot] section; empty when the file, the
// section or the key is missing.
std::wstring ReadBootEntry(const std::wstring& file, const wchar_t* key) {
  // Starts with 256 characters and doubles on each retry, so a long value takes only a few calls.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    const DWORD length =
        ::GetPrivateProfileStringW(L"boot", key, L"", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    // A value that filled the buffer may have been cut short.
    if (length + 1 < buffer.size()) return std::wstring(buffer.data(), length);
    // GetPrivateProfileStringW returns size minus one when it cut the value short. With 256
    // characters, a length of 255 triggers a retry at 512, while 254 is returned as it is.
    buffer.resize(buffer.size() * 2);
  }
}

void WriteServiceDisplayName(const std::wstring& key, const TReportSink& sink) {
  // String types become one line and REG_MULTI_SZ goes through WriteMultiString. Any other type,
  // or a missing value, writes nothing.
  const auto value = ReadReportValue(Machine, key, L"DisplayName");
  if (!value) return;
  if (value->Type == REG_SZ || value->Type == REG_EXPAND_SZ)
    sink.AddLine(L"DisplayName:\t" + EscapeControls(ReportText(*value).Text));
  else if (value->Type == REG_MULTI_SZ)
    WriteMultiString(Machine, key, L"DisplayName", sink);
}

// The image path the way the support team compares them: lower-cased, the
// boot loader's \SystemRoot\ and the native \??\ prefix put as a user reads them.
std::wstring NormalizedImagePath(const std::wstring& stored) {
  // The text is lower-cased first so the lower-case pattern matches whatever case was stored:
  // "\SystemRoot\System32\x.sys" becomes "%SystemRoot%\system32\x.sys".
  std::wstring path = LowerCaseName(stored);
  ReplaceAll(path, L"\\systemroot\\system32\\", L"%SystemRoot%\\system32\\");
  path = std::wstring(TrimBlanks(path));
  ReplaceAll(path, L"\\??\\", L"");
  return path;
}

// The line's literal followed by the value, when the value is not empty.
void WriteWhenSet(const std::wstring& literal, const std::wstring& key, const std::wstring& valueName,
                  const TReportSink& sink) {
  // The default view's value is read first; when it is empty it gets no line, but the other view's
  // value can still be written.
  const std::wstring value = ReadRegistryText(Machine, key, valueName).Text;
  if (!value.empty()) sink.AddLine(literal + EscapeControls(value));
  if (const auto other = OtherViewOf(Machine, key)) {
    const std::wstring there = ReadRegistryText(Machine, key, valueName, other->View).Text;
    // The other view's value is written only when it is set and differs from the default view's,
    // so a value both views hold appears once.
    if (!there.empty() && there != value) sink.AddLine(literal + EscapeControls(there) + other->Mark);
  }
}

// The heading, then "  S = <value>" for every subkey S whose value is set,
// then those only the other view holds.
void WriteSubkeyValueLines(const std::wstring& key, const wchar_t* valueName, bool withFileInfo,
                           const TReportSink& sink) {
  const auto other = OtherViewOf(Machine, key);
  // There is no heading when the key is missing from the default view and OtherViewOf offers no
  // second view.
  if (!ReportKeyExists(Machine, key) && !other) return;
  sink.AddLine(MachineHeading(key));
  const auto writeLines = [&](TRegistryView view, const std::wstring& mark) {
    for (const std::wstring& name : ReportSubkeyNames(Machine, key, view)) {
      const std::wstring subkey = JoinKeyPath(key, name);
      const TReportText value = ReadRegistryText(Machine, subkey, valueName, view);
      // Subkeys without the value, or with it empty, are left out.
      if (value.Text.empty()) continue;
      // For the second view (any view other than 0), a subkey whose stored value equals the
      // default view's is skipped, so shared entries appear only in the first pass.
      if (view != 0 && ReadReportValue(Machine, subkey, valueName) == ReadReportValue(Machine, subkey, valueName, view))
        continue;
      sink.AddLine(OutsideLine(name) + L" = " + EscapeControls(value.Text) + mark);
      if (withFileInfo) WriteFileInfo(value, sink);
    }
  };
  // The default view's lines come first with no mark, then the second view's lines with its Mark.
  writeLines(0, L"");
  if (other) writeLines(other->View, other->Mark);
}

// The Winsock catalogue entry as the system packs it: the provider's path as
// 8-bit text first, then the protocol information with its UTF-16 name.
constexpr size_t CatalogItemSize = 888;
// The path field spans the record's first 260 bytes; the name starts at byte 376.
constexpr size_t CatalogPathSize = 260;
constexpr size_t CatalogNameOffset = 376;

struct TCatalogEntry {
  std::wstring Name;
  std::wstring Path;
};

TCatalogEntry ReadCatalogEntry(const std::wstring& key) {
  // Zero-filled, so a missing or oversized value yields an empty name and path, and a shorter
  // value leaves zeros that end both strings.
  std::array<BYTE, CatalogItemSize> record = {};
  // An item larger than the record is no entry this report can read.
  const auto value = ReadReportValue(Machine, key, L"PackedCatalogItem");
  if (value && value->Data.size() <= record.size()) std::copy(value->Data.begin(), value->Data.end(), record.begin());
  TCatalogEntry entry;
  // Reads little-endian UTF-16 pairs: the bytes 'T', 0 give L'T'. The bound keeps both bytes of a
  // pair inside the record, and the loop stops at a null character.
  for (size_t at = CatalogNameOffset; at + 1 < record.size(); at += 2) {
    const auto character = static_cast<wchar_t>(record[at] | (record[at + 1] << 8));
    if (character == L'\0') break;
    entry.Name += character;
  }
  // Bytes as ISO 8859-1: each byte is the character of the same code.
  for (size_t at = 0; at < CatalogPathSize && record[at] != 0; ++at) entry.Path += static_cast<wchar_t>(record[at]);
  return entry;
}

}  // namespace

// Covers six groups: the machine, the current user, the default profile and three service-account
// profiles under Users.
void WriteRegistryAutorun(const TReportSink& sink) {
  // The machine's, the user's, and the profiles of the default user and the service accounts.
  const std::pair<TRootKey, const wchar_t*> groups[] = {
      {Machine, L""},
      {TRootKey::CurrentUser, L""},
      {TRootKey::Users, L".DEFAULT\\"},
      {TRootKey::Users, L"S-1-5-18\\"},
      {TRootKey::Users, L"S-1-5-19\\"},
      {TRootKey::Users, L"S-1-5-20\\"},
  };
  sink.AddLine(L"Registry autorun:");
  for (size_t i = 0; i < std::size(groups); ++i) {
    // A blank line separates each group's run keys from the previous group's.
    if (i > 0) sink.AddLine(L"");
    WriteRunKeys(groups[i].first, groups[i].second, WriteRegistryValues, sink);
  }
  // A second pass, after all six groups, writes what the other registry view holds, with no blank
  // lines between groups.
  for (const auto& [root, prefix] : groups) WriteRunKeys(root, prefix, WriteOtherViewValues, sink);
}

void WriteStartupFolders(const TReportSink& sink) {
  // The members refer to strings inside sink.Folders(), which must outlive this loop.
  const struct {
    const std::wstring& Folder;
    const wchar_t* Missing;
  } folders[] = {
      {sink.Folders().Startup, L"\tThe current user's Startup folder could not be found."},
      {sink.Folders().CommonStartup, L"\tThe all-users Startup folder could not be found."},
  };
  for (const auto& folder : folders) {
    if (folder.Folder.empty()) {
      // Listing "" + "\" would list the root of the current drive, as if
      // everything there started with Windows.
      sink.AddLine(L"Startup folder: ");
      sink.AddLine(folder.Missing);
    } else {
      // The trailing backslash lets WriteStartupFolder append "*.*" and entry names directly.
      WriteStartupFolder(folder.Folder + L"\\", sink);
    }
    // A blank line ends each folder's block, including the one for a folder that was not found.
    sink.AddLine(L"");
  }
}

void WriteScheduledTasks(const TReportSink& sink) {
  const std::wstring folder = sink.Folders().Windows + L"\\Tasks\\";
  const std::vector<std::wstring> names = ListFolder(folder + L"*.job");
  // With no .job files, the section writes nothing at all, not even its heading.
  if (names.empty()) return;
  sink.AddLine(L"Windows tasks files:");
  for (const std::wstring& name : names) {
    sink.AddLine(L"\t" + EscapeControls(name));
    std::wstring application;
    try {
      // The name is appended as it is read, so a failure partway still leaves the part that was
      // read for the line below.
      ReadTaskApplication(folder + name, application);
      // File info comes before the application line, and the application line is written whether
      // or not the read succeeded.
      WriteFileInfo(application, sink);
    } catch (const std::exception& error) {
      // One unreadable task file keeps what was read of it; the others follow.
      WriteLog(L"task " + name + L" could not be read: " + ErrorText(error));
    }
    sink.AddLine(L"\t" + EscapeControls(application));
  }
}

void WriteIniStartup(const TReportSink& sink) {
  const std::wstring winIni = sink.Folders().Windows + L"\\win.ini";
  // Each boot entry is written only when it is set; "run" and "load" come from win.ini.
  const std::wstring run = ReadBootEntry(winIni, L"run");
  if (!run.empty()) sink.AddLine(L"Program started via win.ini run=" + EscapeControls(run));
  const std::wstring load = ReadBootEntry(winIni, L"load");
  if (!load.empty()) sink.AddLine(L"Program started via win.ini load=" + EscapeControls(load));
  const std::wstring shell = ReadBootEntry(sink.Folders().Windows + L"\\system.ini", L"Shell");
  // The system.ini Shell entry is reported only when it is set and SameName does not match it to
  // Explorer.exe.
  if (!shell.empty() && !SameName(shell, L"Explorer.exe"))
    sink.AddLine(L"Program started via system.ini Shell=" + EscapeControls(shell));
}

void WriteWinlogonShell(const TReportSink& sink) {
  const std::wstring shell = ReadRegistryText(Machine, WinlogonKey, L"Shell").Text;
  // Any value that SameName does not match to explorer.exe is written, an empty one included.
  if (!SameName(shell, L"explorer.exe")) sink.AddLine(L"Registry Winlogon Shell=" + EscapeControls(shell));
}

void WriteActiveSetup(const TReportSink& sink) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Active Setup\\Installed Components";
  const std::vector<std::wstring> components = ReportSubkeyNames(Machine, key);
  const auto other = OtherViewOf(Machine, key);
  // The second view's subkey names are filtered by NamesMissingFrom against the default view's
  // list before they are written.
  const std::vector<std::wstring> otherComponents =
      other ? NamesMissingFrom(components, ReportSubkeyNames(Machine, key, other->View)) : std::vector<std::wstring>();
  // There is no heading when neither view holds a component.
  if (components.empty() && otherComponents.empty()) return;
  sink.AddLine(MachineHeading(key));
  const auto writeComponents = [&](const std::vector<std::wstring>& names, TRegistryView view,
                                   const std::wstring& mark) {
    for (const std::wstring& component : names) {
      const std::wstring componentKey = JoinKeyPath(key, component);
      // The key's default value (empty value name) serves as the component's name, and only this
      // line carries the view's Mark.
      sink.AddLine(L"\tName:\t" + EscapeControls(ReadRegistryText(Machine, componentKey, L"", view).Text) + mark);
      sink.AddLine(L"\tComponentId:\t" +
                   EscapeControls(ReadRegistryText(Machine, componentKey, L"ComponentId", view).Text));
      sink.AddLine(L"\tSubKey:\t" + EscapeControls(component));
      const TReportText stubPath = ReadRegistryText(Machine, componentKey, L"StubPath", view);
      sink.AddLine(L"\tStubPath:\t" + EscapeControls(stubPath.Text));
      WriteFileInfo(stubPath, sink);
      sink.AddLine(L"");
    }
  };
  writeComponents(components, 0, L"");
  if (other) writeComponents(otherComponents, other->View, other->Mark);
}

void WriteShellOpenCommands(const TReportSink& sink) {
  // Each of these file types gets its open command from HKEY_CLASSES_ROOT, written even when the
  // command is empty.
  for (const wchar_t* fileType : {L"JSFile", L"batfile", L"exefile", L"comfile", L"scrfile", L"jsefile", L"vbefile",
                                  L"wshfile", L"vbsfile", L"wsffile", L"piffile"}) {
    const std::wstring key = std::wstring(fileType) + L"\\shell\\Open\\Command";
    const TReportText command = ReadRegistryText(TRootKey::ClassesRoot, key, L"");
    sink.AddLine(key);
    sink.AddLine(L"\t" + EscapeControls(command.Text));
    WriteFileInfo(command, sink);
    sink.AddLine(L"");
  }
}

void WriteHostsFile(const TReportSink& sink) {
  sink.AddLine(L"Hosts file entries:");
  // Block lists make hosts files of many megabytes: streamed, never held.
  ForEachTextLine(sink.Folders().System + L"\\drivers\\etc\\hosts", [&](const std::wstring& line) {
    // Drops empty lines and lines starting with '#'; a line with blanks before its '#' is kept.
    if (!line.empty() && line[0] != L'#') sink.AddLine(OutsideLine(line));
  });
}

void WriteServices(const TReportSink& sink) {
  // Every subkey of Services gets a block ending in a blank line, whatever values it holds.
  for (const std::wstring& service : ReportSubkeyNames(Machine, ServicesKey)) {
    const std::wstring key = JoinKeyPath(ServicesKey, service);
    sink.AddLine(OutsideLine(service));
    WriteServiceDisplayName(key, sink);
    TReportText imagePath = ReadRegistryText(Machine, key, L"ImagePath");
    // Only string data is normalized; other data types are written as ReportText rendered them.
    if (imagePath.IsString) imagePath.Text = NormalizedImagePath(imagePath.Text);
    sink.AddLine(L"ImagePath:\t" + EscapeControls(imagePath.Text));
    WriteFileInfo(imagePath, sink);
    // ServiceDll is reported only when the Parameters subkey holds it, trimmed of blanks before it
    // is written and looked up.
    if (const auto value = ReadReportValue(Machine, key + L"\\Parameters", L"ServiceDll")) {
      TReportText serviceDll = ReportText(*value);
      serviceDll.Text = std::wstring(TrimBlanks(serviceDll.Text));
      sink.AddLine(L"ServiceDll:\t" + EscapeControls(serviceDll.Text));
      WriteFileInfo(serviceDll, sink);
    }
    sink.AddLine(L"");
  }
}

void WriteSafeModeDrivers(const TReportSink& sink) {
  sink.AddLine(L"SafeMode Drivers:");
  sink.AddLine(L"\tMinimal:");
  WriteSubkeyNames(Machine, L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Minimal", sink);
  sink.AddLine(L"\tNetwork:");
  WriteSubkeyNames(Machine, L"SYSTEM\\CurrentControlSet\\Control\\SafeBoot\\Network", sink);
}

void WriteNetworkDomains(const TReportSink& sink) {
  const struct {
    const wchar_t* Key;
    const wchar_t* Value;
    const wchar_t* Literal;
  } settings[] = {
      {L"System\\CurrentControlSet\\Services\\VxD\\MSTCP", L"Domain",
       L"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\VxD\\MSTCP: Domain = "},
      {L"System\\ControlSet001\\Services\\VxD\\MSTCP", L"NameServer",
       L"HKEY_LOCAL_MACHINE\\System\\ControlSet001\\Services\\VxD\\MSTCP: NameServer = "},
      {L"System\\CurrentControlSet\\Services\\Tcpip\\Parameters", L"Domain",
       L"System\\CurrentControlSet\\Services\\Tcpip\\Parameters: Domain = "},
      {L"System\\ControlSet001\\Services\\Tcpip\\Parameters", L"SearchList",
       L"System\\ControlSet001\\Services\\Tcpip\\Parameters: SearchList = "},
      {L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony", L"DomainName",
       L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Telephony: DomainName = "},
  };
  // Each literal is printed exactly as written, in front of whatever WriteWhenSet finds.
  for (const auto& setting : settings) WriteWhenSet(setting.Literal, setting.Key, setting.Value, sink);
  const std::wstring interfaces = L"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
  // Every interface subkey's Domain is reported, but the literal names only the Interfaces key,
  // not the subkey.
  for (const std::wstring& name : ReportSubkeyNames(Machine, interfaces))
    WriteWhenSet(interfaces + L": Domain = ", JoinKeyPath(interfaces, name), L"Domain", sink);
}

void WriteAppInitDlls(const TReportSink& sink) {
  WriteWhenSet(L"AppInit_DLLs = ", L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", L"AppInit_DLLs", sink);
}

void WriteWinsockProviders(const TReportSink& sink) {
  const std::wstring key =
      L"SYSTEM\\CurrentControlSet\\Services\\WinSock2\\Parameters\\Protocol_Catalog9\\Catalog_Entries";
  // Without the catalogue key, the section writes nothing, not even its heading.
  if (!ReportKeyExists(Machine, key)) return;
  sink.AddLine(L"LSP protocols:");
  for (const std::wstring& name : ReportSubkeyNames(Machine, key)) {
    // Each entry is decoded from its PackedCatalogItem; an unreadable one prints an empty name and
    // path.
    const TCatalogEntry entry = ReadCatalogEntry(JoinKeyPath(key, name));
    sink.AddLine(L"\tName:\t" + EscapeControls(entry.Name));
    sink.AddLine(L"\tPath:\t" + EscapeControls(entry.Path));
    WriteFileInfo(entry.Path, sink);
  }
}

void WriteTerminalServerStartup(const TReportSink& sink) {
  const std::wstring key = L"System\\CurrentControlSet\\Control\\Terminal Server\\Wds\\rdpwd";
  sink.AddLine(MachineHeading(key));
  sink.AddLine(OutsideLine(ReadRegistryText(Machine, key, L"StartupPrograms").Text));
}

void WriteWinlogonUserInit(const TReportSink& sink) {
  sink.AddLine(MachineHeading(WinlogonKey));
  sink.AddLine(L"  Winlogon: " + EscapeControls(ReadRegistryText(Machine, WinlogonKey, L"UserInit").Text));
}

void WriteBootExecute(const TReportSink& sink) {
  sink.AddLine(L"BootExecute:");
  WriteMultiString(Machine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", L"BootExecute", sink);
}

void WriteImageFileExecutionOptions(const TReportSink& sink) {
  // A debugger here starts instead of the program it names: the line says which.
  WriteSubkeyValueLines(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options", L"Debugger",
                        false, sink);
}

void WriteKnownDlls(const TReportSink& sink) {
  WriteRegistryValues(Machine, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", sink);
}

void WriteWinlogonUIHost(const TReportSink& sink) { WriteWhenSet(L"UIHost: ", WinlogonKey, L"UIHost", sink); }

void WriteWinlogonNotify(const TReportSink& sink) {
  sink.AddLine(L"Winlogon\\Notify:");
  // DLLName, like the print monitors' Driver, is looked up as a file (withFileInfo is true).
  WriteSubkeyValueLines(WinlogonKey + L"\\Notify", L"DLLName", true, sink);
}

void WritePrintMonitors(const TReportSink& sink) {
  WriteSubkeyValueLines(L"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors", L"Driver", true, sink);
}

void WriteSecurityProviders(const TReportSink& sink) {
  const std::wstring providers =
      ReadRegistryText(Machine, L"SYSTEM\\CurrentControlSet\\Control\\SecurityProviders", L"SecurityProviders").Text;
  sink.AddLine(L"SecurityProviders: " + EscapeControls(providers));
}

void WriteLsaPackages(const TReportSink& sink) {
  // Each of the three LSA multi-strings is written under its own heading.
  for (const wchar_t* packages : {L"Authentication Packages", L"Notification Packages", L"Security Packages"}) {
    sink.AddLine(std::wstring(packages) + L":");
    WriteMultiString(Machine, L"SYSTEM\\CurrentControlSet\\Control\\Lsa", packages, sink);
  }
}

void WriteNetworkProviderOrder(const TReportSink& sink) {
  const std::wstring order =
      ReadRegistryText(Machine, L"SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", L"ProviderOrder").Text;
  sink.AddLine(L"ProviderOrder: " + EscapeControls(order));
}

void WriteAppCertDlls(const TReportSink& sink) {
  const std::wstring key = L"System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls";
  sink.AddLine(MachineHeading(key));
  WriteRegistryValues(Machine, key, sink);
}

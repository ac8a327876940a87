#include "ReportSections.h"

#include "common/FileIO.h"
#include "common/HiddenCommand.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "core/Logger.h"
#include "registry/RegisteredClass.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// What Windows' own IERESET.INF holds; anything else was put there later.
constexpr const wchar_t* StockStartPageUrl = L"http://www.microsoft.com/isapi/redir.dll?prd=ie&pver=6&ar=msnhome";
constexpr const wchar_t* StockSearchPageUrl = L"http://www.microsoft.com/isapi/redir.dll?prd=ie&ar=iesearch";
constexpr const wchar_t* StockSafeSite = L"search.msn.com";

constexpr DWORD ExportTimeoutMilliseconds = 60 * 1000;

// How the entries of a list of COM classes are found and shown.
enum TClassListFlag : unsigned {
  FromSubkeys = 1,  // entries are subkeys, else value names
  ClassInData = 2,  // the class id is the value's data, shown first
  HeadingOnlyWithEntries = 4,
  KeepUnregistered = 8,  // a missing class is listed with empty name and path
  NameFromEntry = 16,    // a class without a name takes the entry's own data
  EmptyLineAfter = 32,
};

// A list of COM classes under one key.
struct TClassList {
  const wchar_t* Heading;
  TRootKey Root;
  const wchar_t* Key;
  const wchar_t* EntryLabel;  // before the subkey or value name
  unsigned Flags;

  bool Has(TClassListFlag flag) const { return (Flags & flag) != 0; }
};

// The report's class lists, a row each; the sections below name their rows.
enum TClassListRow : size_t {
  BrowserToolbarsRow,
  ApprovedShellExtensionsRow,
  ShellExecuteHooksRow,
  BrowserHelperObjectsRow,
  ShellServiceObjectsRow,
  SharedTaskSchedulerRow,
  UrlSearchHooksRow,
};
constexpr TClassList ClassLists[] = {
    {L"IE Toolbars:", TRootKey::LocalMachine, L"SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", L"\tID:\t",
     KeepUnregistered | EmptyLineAfter},
    {L"Shell Extensions:", TRootKey::LocalMachine,
     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved", L"\tValue:\t", NameFromEntry},
    {L"Shell hooks:", TRootKey::LocalMachine,
     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks", L"\tValue:\t",
     KeepUnregistered | EmptyLineAfter},
    {L"BHO:", TRootKey::LocalMachine,
     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects", L"\tID:\t",
     FromSubkeys | KeepUnregistered | EmptyLineAfter},
    {L"ShellServiceObjectDelayLoad:", TRootKey::LocalMachine,
     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", L"\tValue:\t",
     ClassInData | HeadingOnlyWithEntries | NameFromEntry},
    {L"SharedTaskScheduler:", TRootKey::LocalMachine,
     L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", L"\tValue:\t", NameFromEntry},
    {L"URLSearchHooks:", TRootKey::CurrentUser, L"Software\\Microsoft\\Internet Explorer\\URLSearchHooks",
     L"\tValue:\t", 0},
};

std::vector<std::wstring> ListEntries(const TClassList& list, TRegistryView view) {
  return list.Has(FromSubkeys) ? ReportSubkeyNames(list.Root, list.Key, view) : ReportValueNames(list.Root, list.Key, view);
}

// The entries of the list in the view, their classes looked up in the same
// view; mark follows the first line of each.
void WriteClassEntries(const TClassList& list, const std::vector<std::wstring>& entries, TRegistryView view,
                       const std::wstring& mark, const TReportSink& sink) {
  for (const std::wstring& entry : entries) {
    // A value's data: the class in some lists, a name in others.
    const TReportText data = list.Has(FromSubkeys) ? TReportText{} : ReadRegistryText(list.Root, list.Key, entry, view);
    const auto found =
        data.IsString || !list.Has(ClassInData) ? ReportClass(list.Has(ClassInData) ? data.Text : entry, view) : std::nullopt;
    const bool registered = found.has_value();
    TReportClass info = found.value_or(TReportClass());
    // Data that is no string is shown like any odd value, never dropped.
    if (!registered && !list.Has(KeepUnregistered) && data.IsString) continue;
    if (info.Name.empty() && ((registered && list.Has(NameFromEntry)) || !data.IsString)) info.Name = data.Text;
    if (list.Has(ClassInData)) sink.AddLine(L"\tData:\t" + EscapeControls(data.Text) + mark);
    sink.AddLine(list.EntryLabel + EscapeControls(entry) + (list.Has(ClassInData) ? L"" : mark));
    sink.AddLine(L"\tName:\t" + EscapeControls(info.Name));
    sink.AddLine(L"\tPath:\t" + EscapeControls(info.Server.Text));
    WriteFileInfo(info.Server, sink);
    if (list.Has(EmptyLineAfter)) sink.AddLine(L"");
  }
}

void WriteClassList(const TClassList& list, const TReportSink& sink) {
  const std::vector<std::wstring> entries = ListEntries(list, 0);
  // What only the other view holds: entries by name, values also by data.
  const auto other = OtherViewOf(list.Root, list.Key);
  std::vector<std::wstring> otherEntries;
  if (other)
    for (std::wstring& entry : ListEntries(list, other->View))
      if (!ContainsName(entries, entry) ||
          (!list.Has(FromSubkeys) &&
           ReadReportValue(list.Root, list.Key, entry) != ReadReportValue(list.Root, list.Key, entry, other->View)))
        otherEntries.push_back(std::move(entry));
  if (!ReportKeyExists(list.Root, list.Key) && otherEntries.empty()) return;
  if (list.Has(HeadingOnlyWithEntries) && entries.empty() && otherEntries.empty()) return;
  sink.AddLine(list.Heading);
  WriteClassEntries(list, entries, 0, L"", sink);
  if (other) WriteClassEntries(list, otherEntries, other->View, other->Mark, sink);
}

// The labels that tell protocol handlers and protocol filters apart.
struct TProtocolLabels {
  const wchar_t* Entry;
  const wchar_t* Description;
  const wchar_t* ClassId;
  const wchar_t* ClassName;
  const wchar_t* ClassPath;
};

void WriteProtocols(const std::wstring& key, const std::wstring& heading, const TProtocolLabels& labels,
                    const TReportSink& sink) {
  if (!ReportKeyExists(TRootKey::ClassesRoot, key)) return;
  sink.AddLine(heading);
  for (const std::wstring& name : ReportSubkeyNames(TRootKey::ClassesRoot, key)) {
    const std::wstring entryKey = JoinKeyPath(key, name);
    sink.AddLine(labels.Entry + EscapeControls(name));
    const std::wstring description = ReadRegistryText(TRootKey::ClassesRoot, entryKey, L"").Text;
    if (!description.empty()) sink.AddLine(labels.Description + EscapeControls(description));
    const std::wstring classId = ReadRegistryText(TRootKey::ClassesRoot, entryKey, L"CLSID").Text;
    if (!classId.empty()) {
      sink.AddLine(labels.ClassId + EscapeControls(classId));
      const TReportClass info = ReportClass(classId).value_or(TReportClass());
      sink.AddLine(labels.ClassName + EscapeControls(info.Name));
      sink.AddLine(labels.ClassPath + EscapeControls(info.Server.Text));
      WriteFileInfo(info.Server, sink);
    }
    sink.AddLine(L"");
  }
}

// One browser setting on its own line, or nothing when it is empty and optional.
void WriteSetting(const std::wstring& label, const std::wstring& key, const std::wstring& valueName, bool always,
                  const TReportSink& sink) {
  const std::wstring text = ReadRegistryText(TRootKey::CurrentUser, key, valueName).Text;
  if (always || !text.empty()) sink.AddLine(label + EscapeControls(text));
}

void WriteExport(const std::wstring& heading, const std::wstring& fullKeyName, const TReportSink& sink) {
  sink.AddLine(heading);
  for (const std::wstring& line : ExportRegistryKey(fullKeyName, sink)) sink.AddLine(OutsideLine(line));
}

// Whether the key ("HKEY_LOCAL_MACHINE\\...") is there in either registry
// view: the editor need not have this program's bitness.
bool KeyInAnyView(const std::wstring& fullKeyName) {
  const size_t slash = fullKeyName.find(L'\\');
  const std::wstring rootName = fullKeyName.substr(0, slash);
  const std::wstring path = slash == std::wstring::npos ? std::wstring() : fullKeyName.substr(slash + 1);
  for (const TRootKey root : {TRootKey::ClassesRoot, TRootKey::CurrentUser, TRootKey::LocalMachine, TRootKey::Users,
                              TRootKey::CurrentConfig}) {
    if (RootKeyName(root) != rootName) continue;
    if (TRegistryKey::Open(root, path, KEY_READ, TViewOverride(0))) return true;
    const auto other = OtherRegistryView();
    return other && TRegistryKey::Open(root, path, KEY_READ, TViewOverride(*other));
  }
  return false;
}

// A file name of the report's own: nothing left by an earlier run is taken
// for this run's output, and nothing stays behind.
class TScratchFile {
public:
  explicit TScratchFile(std::wstring path) : FPath(std::move(path)) { ::DeleteFileW(FPath.c_str()); }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;
  ~TScratchFile() { ::DeleteFileW(FPath.c_str()); }
  const std::wstring& Path() const noexcept { return FPath; }

private:
  std::wstring FPath;
};

// A policy switch may be stored as a number of up to eight bytes or as a
// decimal text; whatever else is there, or nothing, means off (0).
int64_t PolicyInteger(const std::optional<TRegistryValue>& value) {
  if (!value) return 0;
  switch (value->Type) {
    case REG_DWORD:
    case REG_QWORD:
    case REG_BINARY: {
      if (value->Data.size() > sizeof(uint64_t)) return 0;
      uint64_t number = 0;
      for (size_t i = value->Data.size(); i > 0; --i) number = (number << 8) | value->Data[i - 1];
      return static_cast<int64_t>(number);
    }
    case REG_SZ:
    case REG_EXPAND_SZ: return ParseNumber<int64_t>(RegistryValueText(*value)).value_or(0);
    default: return 0;
  }
}

std::wstring ProfileString(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  std::wstring buffer(256, L'\0');
  for (;;) {
    const DWORD length =
        ::GetPrivateProfileStringW(section, key, L"", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    // A value that fills the buffer may have been cut short.
    if (length + 1 < buffer.size()) return buffer.substr(0, length);
    buffer.resize(buffer.size() * 2);
  }
}

bool IsReadableFile(const std::wstring& path) {
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(file);
}

}  // namespace

std::optional<TReportClass> ReportClass(const std::wstring& classId, TRegistryView view) {
  // Never the scan's process-wide flag: view 0 is what this program sees.
  const auto found = LookUpClass(classId, TViewOverride(view));
  if (!found) return std::nullopt;
  TReportClass shown;
  if (found->Name) shown.Name = ReportText(*found->Name).Text;
  if (found->Server) shown.Server = ReportText(*found->Server);
  return shown;
}

std::vector<std::wstring> ExportRegistryKey(const std::wstring& fullKeyName, const TReportSink& sink) {
  const TScratchFile file(sink.Folders().CommonAppData + L"\\backup.reg");
  // Windows' editor answers a missing key with a message box, which nobody
  // sees while it runs hidden; only a key that is there is exported.
  if (!KeyInAnyView(fullKeyName)) return {};
  const std::wstring command = L"regedit.exe /e " + QuoteArgument(file.Path()) + L" " + QuoteArgument(fullKeyName);
  const TCommandResult result =
      RunHiddenCommand(sink.Folders().Windows + L"\\regedit.exe", command, ExportTimeoutMilliseconds);
  if (result.End != TCommandEnd::Finished) throw EReportError(CommandResultText(command, result));
  try {
    // The editor writes UTF-16 with a byte-order mark; the mark decides the
    // encoding and is not kept as text: in the ANSI report it would be a '?'.
    return LoadTextLines(file.Path());
  } catch (const EReportError& error) {
    // No file: the key is missing or the editor failed; the report goes on.
    WriteLog(error.Message());
    return {};
  }
}

void WriteBrowserToolbars(const TReportSink& sink) { WriteClassList(ClassLists[BrowserToolbarsRow], sink); }

void WriteApprovedShellExtensions(const TReportSink& sink) { WriteClassList(ClassLists[ApprovedShellExtensionsRow], sink); }

void WriteShellExecuteHooks(const TReportSink& sink) { WriteClassList(ClassLists[ShellExecuteHooksRow], sink); }

void WriteBrowserHelperObjects(const TReportSink& sink) { WriteClassList(ClassLists[BrowserHelperObjectsRow], sink); }

void WriteShellServiceObjects(const TReportSink& sink) { WriteClassList(ClassLists[ShellServiceObjectsRow], sink); }

void WriteSharedTaskScheduler(const TReportSink& sink) { WriteClassList(ClassLists[SharedTaskSchedulerRow], sink); }

void WriteUrlSearchHooks(const TReportSink& sink) { WriteClassList(ClassLists[UrlSearchHooksRow], sink); }

void WriteProtocolHandlers(const TReportSink& sink) {
  WriteProtocols(L"PROTOCOLS\\Handler", L"HKEY_CLASSES_ROOT\\PROTOCOLS\\Handler:",
                 {L" ", L"  ", L"\tCLSID:\t", L"\tName:\t", L"\tPath:\t"}, sink);
}

void WriteProtocolFilters(const TReportSink& sink) {
  WriteProtocols(L"PROTOCOLS\\Filter", L"HKEY_CLASSES_ROOT\\PROTOCOLS\\Filter\\:",
                 {L"SubKey:\t", L"Name:\t", L"CLSID:\t", L"ActiveXName:\t", L"ActiveXPath:\t"}, sink);
}

void WriteDesktopComponents(const TReportSink& sink) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Internet Explorer\\Desktop\\Components";
  if (!ReportKeyExists(TRootKey::CurrentUser, key)) return;
  sink.AddLine(L"HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Internet Explorer\\Desktop\\Components:");
  for (const std::wstring& name : ReportSubkeyNames(TRootKey::CurrentUser, key)) {
    sink.AddLine(L"SubKey:\t" + EscapeControls(name));
    const std::wstring source = ReadRegistryText(TRootKey::CurrentUser, JoinKeyPath(key, name), L"Source").Text;
    if (source.empty()) continue;
    sink.AddLine(L"Name:\t" + EscapeControls(source));
    sink.AddLine(L"");
  }
}

void WriteColumnHandlers(const TReportSink& sink) {
  const std::wstring key = L"Software\\Classes\\Folder\\Shellex\\ColumnHandlers";
  if (!ReportKeyExists(TRootKey::LocalMachine, key)) return;
  sink.AddLine(L"HKLM\\Software\\Classes\\Folder\\Shellex\\ColumnHandlers:");
  for (const std::wstring& classId : ReportSubkeyNames(TRootKey::LocalMachine, key)) {
    sink.AddLine(L" " + EscapeControls(classId));
    const TReportClass info = ReportClass(classId).value_or(TReportClass());
    sink.AddLine(L"    " + EscapeControls(info.Server.Text));
    WriteFileInfo(info.Server, sink);
    sink.AddLine(L"");
  }
}

void WriteBrowserContextMenu(const TReportSink& sink) {
  sink.AddLine(L"Extra context menu:");
  const std::wstring key = L"Software\\Microsoft\\Internet Explorer\\MenuExt";
  for (const std::wstring& name : ReportSubkeyNames(TRootKey::CurrentUser, key)) {
    const std::wstring data = ReadRegistryText(TRootKey::CurrentUser, JoinKeyPath(key, name), L"").Text;
    sink.AddLine(L"\tSubKey:\t" + EscapeControls(name));
    sink.AddLine(L"\tData:\t" + EscapeControls(data));
  }
}

void WriteBrowserResetDefaults(const TReportSink& sink) {
  const std::wstring file = sink.Folders().Windows + L"\\inf\\IERESET.INF";
  // A file that cannot be read would read as all values missing, which says
  // nothing about changed ones.
  if (!IsReadableFile(file)) return;
  const struct {
    const wchar_t* Key;
    const wchar_t* Stock;
    const wchar_t* Line;
  } values[] = {
      {L"START_PAGE_URL", StockStartPageUrl, L"IEREST.INF changed StartPageURL = "},
      {L"SEARCH_PAGE_URL", StockSearchPageUrl, L"IEREST.INF changed SearchPageURL = "},
      {L"SAFESITE_VALUE", StockSafeSite, L"IEREST.INF changed Safesite = "},
  };
  for (const auto& value : values) {
    const std::wstring text = ProfileString(file, L"Strings", value.Key);
    if (text != value.Stock) sink.AddLine(value.Line + EscapeControls(text));
  }
}

void WriteBrowserStartPage(const TReportSink& sink) {
  WriteSetting(L"IE start page:\t", L"Software\\Microsoft\\Internet Explorer\\Main", L"Start Page", true, sink);
}

void WriteBrowserWindowTitle(const TReportSink& sink) {
  WriteSetting(L"Changed IE Window Title:\t", L"Software\\Microsoft\\Internet Explorer\\Main", L"Window Title", false,
               sink);
}

void WriteShellNextPage(const TReportSink& sink) {
  WriteSetting(L"ShellNext page:\t", L"Software\\Microsoft\\Internet Connection Wizard", L"ShellNext", false, sink);
}

void WriteProxyServer(const TReportSink& sink) {
  WriteSetting(L"Proxy server:\t", L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", L"ProxyServer",
               false, sink);
}

void WriteBrowserExtensions(const TReportSink& sink) {
  sink.AddLine(L"Extensions:");
  const std::wstring key = L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
  const std::vector<std::wstring> names = ReportSubkeyNames(TRootKey::LocalMachine, key);
  const auto writeExtensions = [&](const std::vector<std::wstring>& extensions, TRegistryView view,
                                   const std::wstring& mark) {
    for (const std::wstring& name : extensions) {
      const std::wstring extension = JoinKeyPath(key, name);
      const std::wstring buttonText = ReadRegistryText(TRootKey::LocalMachine, extension, L"ButtonText", view).Text;
      const std::wstring hotIcon = ReadRegistryText(TRootKey::LocalMachine, extension, L"HotIcon", view).Text;
      const std::wstring icon = ReadRegistryText(TRootKey::LocalMachine, extension, L"Icon", view).Text;
      const TReportText exec = ReadRegistryText(TRootKey::LocalMachine, extension, L"Exec", view);
      sink.AddLine(OutsideLine(name) + mark);
      if (!exec.Text.empty()) {
        sink.AddLine(L"\tExec:\t" + EscapeControls(exec.Text));
      } else {
        sink.AddLine(L"\tIcon:\t" + EscapeControls(icon));
        if (hotIcon != icon) sink.AddLine(L"\tHotIcon:\t" + EscapeControls(hotIcon));
      }
      sink.AddLine(L"\tButtonText:\t" + EscapeControls(buttonText));
      WriteFileInfo(exec, sink);
      sink.AddLine(L"");
    }
  };
  writeExtensions(names, 0, L"");
  if (const auto other = OtherViewOf(TRootKey::LocalMachine, key))
    writeExtensions(NamesMissingFrom(names, ReportSubkeyNames(TRootKey::LocalMachine, key, other->View)), other->View,
                    other->Mark);
}

void WriteHiddenControlPanelApplets(const TReportSink& sink) {
  sink.AddLine(L"Invisible CPL:");
  const std::wstring controlIni = sink.Folders().Windows + L"\\control.ini";
  if (IsFile(controlIni)) {
    try {
      for (const std::wstring& line : LoadTextLines(controlIni)) sink.AddLine(OutsideLine(line));
    } catch (const EReportError& error) {
      // An unreadable control.ini leaves out its text only; the registry's
      // list of hidden applets below is still worth having.
      WriteLog(error.Message());
    }
  }
  sink.AddLine(L"\tregistry:");
  for (const std::wstring& name : ReportValueNames(TRootKey::CurrentUser, L"Control Panel\\don't load"))
    sink.AddLine(L"\tValue:\t" + EscapeControls(name));
}

void WriteBrowserRestrictions(const TReportSink& sink) {
  WriteExport(L"IE Restrictions:", L"HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Internet Explorer\\Restrictions",
              sink);
}

void WriteRegistryToolsPolicy(const TReportSink& sink) {
  const auto value =
      ReadReportValue(TRootKey::CurrentUser, L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                      L"DisableRegistryTools");
  // The switch is a 32-bit flag: higher bits of a wider number do not count.
  if (static_cast<uint32_t>(PolicyInteger(value)) == 1) sink.AddLine(L"Regedit disabled");
}

void WriteBrowserPlugins(const TReportSink& sink) {
  WriteExport(L"IE Plugins:", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Plugins", sink);
}

void WriteBrowserDefaultPrefixes(const TReportSink& sink) {
  WriteExport(L"IE Default Prefixes:", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\URL", sink);
}

void WriteUserStyleSheet(const TReportSink& sink) {
  WriteExport(L"User Style Sheet:", L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Styles", sink);
}

/*
 * Runs seven fixed checks in order, each handing a deviation to the sink the moment it is found.
 * Registry checks read values through ReadCheckedValue in the process's own view. Both the data
 * and the expected text are expanded and compared without regard to case. Present data that
 * differs becomes a TRegStrDataProduct carrying both texts. The service check reads each service's
 * command with a TCommandLineReader over its own TFileExistence. The file checks build paths from
 * the settings' folders and drives and test every file-system view of each.
 */
#include "ScanTimeChecks.h"

#include "common/Environment.h"
#include "common/KnownFolders.h"
#include "common/PathExistence.h"
#include "registry/FileSystemViews.h"

#include "registry/Win64.h"
#include "repair/FileNotFound.h"
#include "repair/FileProduct.h"
#include "repair/RegKeyProduct.h"
#include "repair/RegStrDataProduct.h"
#include "common/Names.h"
#include "scan/CommandLine.h"

#include <array>
#include <cstring>
#include <cwchar>

namespace {

// Passed to every Open in this file, so the reads stay in the process's own view whatever view
// flag the scan has set.
constexpr TViewOverride OwnView = TRegistryView{0};

// Empty for a missing key or value, as the checks read them.
std::wstring ReadCheckedValue(const TRegistryPlace& place, const std::wstring& key, const std::wstring& valueName) {
  const auto opened = TRegistryKey::Open(place.Root, place.Path(key), ReadAccess, OwnView);
  TRegistryValue value;
  // A missing key and a failed query both give empty text, so the checks cannot tell an absent
  // value from an empty one.
  if (!opened || opened->QueryValue(valueName, value) != ERROR_SUCCESS) return {};
  return RegistryValueText(value);
}

// Expanded, compared as the system compares names: letter case never makes a deviation.
bool SameCommand(const std::wstring& data, const std::wstring& expected) {
  // Expanding both sides lets a literal "C:\Windows\system32\wpnpinst.exe %1" match the expected
  // "%SystemRoot%\system32\wpnpinst.exe %1".
  return SameName(ExpandEnvironment(data), ExpandEnvironment(expected));
}

void CheckRegValue(const TRegistryPlace& place, const std::wstring& key, const std::wstring& valueName,
                   const std::wstring& expected, const TProblemSink& add) {
  const std::wstring data = ReadCheckedValue(place, key, valueName);
  // An absent or empty value is no deviation. Only present data that differs is reported, with the
  // expected text the repair would write.
  if (data.empty() || SameCommand(data, expected)) return;
  add(std::make_unique<TRegStrDataProduct>(place.Root, place.Path(key), valueName, data, expected));
}

bool RegValueEquals(const TRegistryPlace& place, const std::wstring& key, const std::wstring& expected) {
  // Reads the key's default (unnamed) value.
  const std::wstring data = ReadCheckedValue(place, key, L"");
  return !data.empty() && SameCommand(data, expected);
}

// The views of the path in which a file (not a folder) is there.
std::vector<std::wstring> ViewsHoldingFile(const std::wstring& path) {
  std::vector<std::wstring> holding;
  // Every view holding the file is kept, so one name seen in two views yields two findings.
  for (const std::wstring& view : FileSystemViewsOf(path))
    if (SafeFileExists(view)) holding.push_back(view);
  return holding;
}

void CheckOpenCommands(const TCheckSettings& settings, const TProblemSink& add) {
  static constexpr std::array<std::pair<const wchar_t*, const wchar_t*>, 6> commands = {{
      {L"batfile\\shell\\Open\\Command", L"\"%1\" %*"},
      {L"exefile\\shell\\Open\\Command", L"\"%1\" %*"},
      {L"comfile\\shell\\Open\\Command", L"\"%1\" %*"},
      {L"scrfile\\shell\\Open\\Command", L"\"%1\" /S"},
      {L"webpnpFile\\shell\\Open\\Command", L"%SystemRoot%\\system32\\wpnpinst.exe %1"},
      {L"piffile\\shell\\Open\\Command", L"\"%1\" %*"},
  }};
  // Checks the default value of each type's Open command; for example, scrfile must read "%1" /S
  // with %1 in quotes.
  for (const auto& [key, expected] : commands) CheckRegValue(settings.ClassesRoot, key, L"", expected, add);
}

void CheckScriptCommands(const TCheckSettings& settings, const TProblemSink& add) {
  static constexpr std::array<const wchar_t*, 6> types = {L"JSFile",  L"jsefile", L"vbefile",
                                                          L"wshfile", L"vbsfile", L"wsffile"};
  // Each verb accepts the host's path quoted or not.
  struct TVerb {
    const wchar_t* Key;
    const wchar_t* Quoted;
    const wchar_t* Unquoted;
  };
  static constexpr std::array<TVerb, 2> verbs = {{
      {L"\\shell\\Open\\Command", L"\"%SystemRoot%\\System32\\WScript.exe\" \"%1\" %*",
       L"%SystemRoot%\\System32\\WScript.exe \"%1\" %*"},
      {L"\\shell\\Open2\\Command", L"\"%SystemRoot%\\System32\\CScript.exe\" \"%1\" %*",
       L"%SystemRoot%\\System32\\CScript.exe \"%1\" %*"},
  }};
  for (const wchar_t* type : types) {
    for (const TVerb& verb : verbs) {
      const std::wstring key = std::wstring(type) + verb.Key;
      // The quoted form is tried first and only its mismatch leads to a report, so data equal to
      // either form passes; a mismatch proposes the unquoted form.
      if (!RegValueEquals(settings.ClassesRoot, key, verb.Quoted))
        CheckRegValue(settings.ClassesRoot, key, L"", verb.Unquoted, add);
    }
  }
}

void CheckLogon(const TCheckSettings& settings, const TProblemSink& add) {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  CheckRegValue(settings.LocalMachine, key, L"UserInit", settings.SystemFolder + L"\\userinit.exe,", add);
  CheckRegValue(settings.LocalMachine, key, L"UIHost", L"logonui.exe", add);
  CheckRegValue(settings.LocalMachine, key, L"Shell", L"Explorer.exe", add);
}

void CheckFileTypes(const TCheckSettings& settings, const TProblemSink& add) {
  struct TRegistration {
    const wchar_t* Key;
    const wchar_t* Value;
    const wchar_t* Expected;
  };
  static constexpr std::array<TRegistration, 5> registrations = {{
      {L".bat", L"", L"batfile"},
      {L".bat\\PersistentHandler", L"", L"{5e941d80-bf96-11cd-b579-08002b30bfeb}"},
      {L".exe", L"", L"exefile"},
      {L".exe", L"Content Type", L"application/x-msdownload"},
      {L".exe\\PersistentHandler", L"", L"{098f2470-bae0-11cd-b579-08002b30bfeb}"},
  }};
  for (const TRegistration& entry : registrations)
    CheckRegValue(settings.ClassesRoot, entry.Key, entry.Value, entry.Expected, add);
}

// A service whose program or library is gone fails to start at every boot.
// Its key goes whole; but one that only svchost's library is missing for may
// be a Windows service whose module a feature brings back: the user chooses.
void CheckServices(const TCheckSettings& settings, const TProblemSink& add) {
  const std::wstring services = L"SYSTEM\\CurrentControlSet\\Services";
  const auto opened =
      TRegistryKey::Open(settings.LocalMachine.Root, settings.LocalMachine.Path(services), ReadAccess, OwnView);
  // An unreadable Services key gives no service findings at all.
  if (!opened) return;
  // The existence cache lives only for this check, so nothing it lists is shared with the
  // scanners' own state.
  TFileExistence files;
  const TCommandLineReader reader(files);
  TCommandContext context;
  context.View = OwnView;
  for (const std::wstring& name : opened->SubkeyNames()) {
    const std::wstring key = services + L"\\" + name;
    // A driver without an image path is loaded by its name from the drivers folder.
    const std::wstring image = ReadCheckedValue(settings.LocalMachine, key, L"ImagePath");
    if (image.empty()) continue;
    const TCommandReading program = reader.Read(image, context);
    // Empty unless the reader judges the service's program gone; in that case it holds the path to
    // report.
    std::optional<std::wstring> gone = program.GoneFile();
    bool libraryOnly = false;
    // The library is consulted only when the program itself is there. Quoting keeps a library path
    // with blanks as one file name.
    if (const std::wstring library = ReadCheckedValue(settings.LocalMachine, key + L"\\Parameters", L"ServiceDll");
        !gone && !library.empty()) {
      gone = reader.Read(L"\"" + library + L"\"", context).GoneFile();
      // Records that the gone file is the library and not the program.
      libraryOnly = gone.has_value();
    }
    if (!gone) continue;
    // With no backslash, find_last_of gives npos and adding one gives 0, so the whole path is
    // compared. For example, "C:\Windows\System32\svchost.exe" yields "svchost.exe".
    const bool inSvchost = libraryOnly && program.Program.Verdict == TFileVerdict::Exists &&
                           SameName(program.Program.Path.substr(program.Program.Path.find_last_of(L'\\') + 1),
                                    L"svchost.exe");
    // The last argument is false only for the svchost case above, which the preceding comment
    // leaves to the user.
    add(std::make_unique<TRegKeyProduct>(settings.LocalMachine.Root, settings.LocalMachine.Path(key), false,
                                         std::move(*gone), !inSvchost));
  }
}

void CheckMalwareFiles(const TCheckSettings& settings, const TProblemSink& add) {
  static constexpr std::array<const wchar_t*, 11> names = {
      L"vhchosts.exe", L"copy.exe",    L"host.exe",    L"temp1.exe",   L"temp2.exe",  L"camp.exe",
      L"autorun.exe",  L"autorun.wsh", L"autorun.vbs", L"autorun.bat", L"autorun.inf"};
  static constexpr std::array<const wchar_t*, 4> driveOnly = {L"newfolder.exe", L"new folder.exe",
                                                              L"Microsoft Powerpoint.exe", L"regsvr.exe"};
  // Two fixed paths, then 11 names under each of the two folders and 15 under each drive; with two
  // drives that makes 2 + 22 + 30 = 54 paths.
  std::vector<std::wstring> paths{settings.SystemFolder + L"\\drivers\\intel.exe",
                                  settings.WindowsFolder + L"\\csrss.exe"};
  for (const std::wstring& folder : {settings.SystemFolder, settings.WindowsFolder})
    for (const wchar_t* name : names) paths.push_back(folder + L"\\" + name);
  for (const std::wstring& drive : settings.Drives) {
    for (const wchar_t* name : names) paths.push_back(drive + L"\\" + name);
    for (const wchar_t* name : driveOnly) paths.push_back(drive + L"\\" + name);
  }
  // A file the other bitness sees in its own system folder is the one to remove.
  for (const std::wstring& path : paths)
    for (const std::wstring& found : ViewsHoldingFile(path)) add(std::make_unique<TFileProduct>(found));
}

// The system folder the system's own programs live in: on 64-bit Windows a
// 32-bit build reaches it only through Sysnative.
std::wstring NativeProgramPath(const TCheckSettings& settings, const std::wstring& name) {
  const std::wstring path = settings.SystemFolder + L"\\" + name;
  // A 64-bit build, or a 32-bit one not under WOW64, uses the plain system-folder path.
  if (sizeof(void*) == 8 || !IsWow64Result()) return path;
  const std::vector<std::wstring> views = FileSystemViewsOf(path);
  // Otherwise the last view FileSystemViewsOf lists for the path is tested.
  return views.back();
}

void CheckCriticalPrograms(const TCheckSettings& settings, const TProblemSink& add) {
  struct TProgram {
    const wchar_t* Name;
    const wchar_t* Win7;
    const wchar_t* Vista;
    const wchar_t* XP;
  };
  static constexpr std::array<TProgram, 4> programs = {{
      {L"regsvr32.exe", L"re7.dat", L"rev.dat", L"rexp.dat"},
      {L"rundll32.exe", L"r7.dat", L"rv.dat", L"rxp.dat"},
      {L"msconfig.exe", L"m7.dat", L"mv.dat", L"mxp.dat"},
      {L"spoolsv.exe", L"s7.dat", L"sv.dat", L"sxp.dat"},
  }};
  for (const TProgram& program : programs) {
    const std::wstring path = NativeProgramPath(settings, program.Name);
    // Each missing program is reported with its three .dat names, passed in the struct's Win7,
    // Vista, XP order.
    if (!SafeFileExists(path)) add(std::make_unique<TFileNotFound>(path, program.Win7, program.Vista, program.XP));
  }
}

}  // namespace

TCheckSettings TCheckSettings::FromSystem() {
  TCheckSettings settings;
  settings.SystemFolder = ::SystemFolder();
  settings.WindowsFolder = ::WindowsFolder();
  // Only drives that answered CheckedDrives take part in the drive-root file checks.
  settings.Drives = CheckedDrives();
  return settings;
}

std::vector<std::wstring> CheckedDrives() {
  std::vector<std::wstring> drives;
  // Bit 0 stands for A:, so letter - L'A' selects the bit; C: is bit 2, mask 0x4.
  const DWORD mask = ::GetLogicalDrives();
  // An empty card reader or CD drive would otherwise ask the user to insert a disk.
  const UINT oldMode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Starts at B:, so A: is never checked.
  for (wchar_t letter = L'B'; letter <= L'Z'; ++letter) {
    if ((mask & (1u << (letter - L'A'))) == 0) continue;
    const std::wstring root = std::wstring(1, letter) + L":\\";
    ULARGE_INTEGER available = {}, total = {};
    // A drive that does not answer, such as an empty card reader, is skipped; the error mode set
    // above keeps that query silent.
    if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, nullptr)) continue;
    const UINT type = ::GetDriveTypeW(root.c_str());
    // Keeps "C:" without its backslash, the form the path builders above expect. Unlike
    // CanJudgeDrive, removable drives count here.
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) drives.push_back(root.substr(0, 2));
  }
  ::SetErrorMode(oldMode);
  return drives;
}

void RunScanTimeChecks(const TCheckSettings& settings, const TProblemSink& add) {
  // The sink receives findings in this order: registry deviations first, then services, then
  // files.
  CheckOpenCommands(settings, add);
  CheckScriptCommands(settings, add);
  CheckLogon(settings, add);
  CheckFileTypes(settings, add);
  CheckServices(settings, add);
  CheckMalwareFiles(settings, add);
  CheckCriticalPrograms(settings, add);
}

#include "CommandLine.h"

#include "common/Environment.h"
#include "common/KnownFolders.h"
#include "common/Names.h"
#include "common/PathExistence.h"
#include "common/Paths.h"
#include "common/Trim.h"
#include "registry/FileSystemViews.h"

#include <array>
#include <cwctype>
#include <functional>
#include <vector>

namespace {

// What Windows tries, in this order, for a program named without an extension.
constexpr std::array<std::wstring_view, 6> ProgramExtensions = {L".exe", L".com", L".bat", L".cmd", L".pif", L".scr"};

// Hosts nest (cmd /c start cmd /c ...); past this we stop reading.
constexpr int DeepestHost = 3;

// The blanks an unquoted program's path may hold before its arguments.
constexpr size_t MostBlanksInAPath = 32;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring_view LastComponent(std::wstring_view path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

bool HasExtension(std::wstring_view path) {
  const std::wstring_view name = LastComponent(path);
  const size_t dot = name.rfind(L'.');
  return dot != std::wstring_view::npos && dot + 1 < name.size();
}

bool HasProgramExtension(std::wstring_view path) {
  for (const auto extension : ProgramExtensions)
    if (path.size() > extension.size() && SameName(path.substr(path.size() - extension.size()), extension))
      return true;
  return false;
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// One argument as the C runtime splits a command line (without its
// backslash escapes, which paths do not use): blanks separate, quotes group
// and are dropped. `quoted` tells whether it began with a quote.
std::wstring NextArgument(std::wstring_view& rest, bool* quoted = nullptr) {
  size_t at = 0;
  while (at < rest.size() && IsBlank(rest[at])) ++at;
  if (quoted) *quoted = at < rest.size() && rest[at] == L'"';
  std::wstring argument;
  bool inQuotes = false;
  for (; at < rest.size() && (inQuotes || !IsBlank(rest[at])); ++at) {
    if (rest[at] == L'"')
      inQuotes = !inQuotes;
    else
      argument += rest[at];
  }
  rest = rest.substr(at);
  return argument;
}

enum class TPathKind { Empty, Drive, Network, Url, Rooted, Relative, Bare };

// A drive letter, a colon and a backslash (or slash).
bool IsDrivePathText(std::wstring_view path) {
  return path.size() >= 3 && std::iswalpha(path[0]) && path[0] < 0x80 && path[1] == L':' &&
         (path[2] == L'\\' || path[2] == L'/');
}

// The path as the system resolves the prefixes that name no folder of their
// own: "\??\" and "\\?\" (a raw path), "\SystemRoot\", and the system
// folders named relative to the Windows folder, as services name them.
std::wstring NormalisedPath(std::wstring_view path, const std::wstring& windows) {
  for (const std::wstring_view raw : {std::wstring_view(L"\\??\\"), std::wstring_view(L"\\\\?\\")})
    if (StartsWithName(path, raw)) {
      path.remove_prefix(raw.size());
      if (StartsWithName(path, L"UNC\\")) return L"\\\\" + std::wstring(path.substr(4));
      break;
    }
  if (!windows.empty()) {
    if (StartsWithName(path, L"\\SystemRoot\\")) return windows + std::wstring(path.substr(11));
    for (const std::wstring_view system : {std::wstring_view(L"system32\\"), std::wstring_view(L"SysWOW64\\")})
      if (StartsWithName(path, system)) return windows + L"\\" + std::wstring(path);
  }
  return std::wstring(path);
}

TPathKind KindOf(std::wstring_view path) {
  if (path.empty()) return TPathKind::Empty;
  if (IsDrivePathText(path)) return TPathKind::Drive;
  if (path.size() >= 2 && (path[0] == L'\\' || path[0] == L'/') && (path[1] == L'\\' || path[1] == L'/'))
    return TPathKind::Network;
  // A scheme: two or more letters before a colon ("C:" is a drive).
  const size_t colon = path.find(L':');
  if (colon != std::wstring_view::npos && colon >= 2 && std::iswalpha(path[0])) {
    bool scheme = true;
    for (size_t i = 0; i < colon && scheme; ++i)
      scheme = path[i] < 0x80 && (std::iswalnum(path[i]) || path[i] == L'+' || path[i] == L'-' || path[i] == L'.');
    if (scheme) return TPathKind::Url;
  }
  if (path[0] == L'\\' || path[0] == L'/') return TPathKind::Rooted;
  if (path.find_first_of(L"\\/") != std::wstring_view::npos) return TPathKind::Relative;
  return TPathKind::Bare;
}

// cmd's own commands, which are no files.
bool IsShellBuiltin(std::wstring_view name) {
  static constexpr std::array<std::wstring_view, 38> builtins = {
      L"assoc", L"break", L"call",  L"cd",   L"chdir",  L"cls",    L"color",    L"copy",  L"date",  L"del",
      L"dir",   L"echo",  L"endlocal", L"erase", L"exit", L"for",  L"ftype",    L"goto",  L"if",    L"md",
      L"mkdir", L"mklink", L"move", L"path", L"pause",  L"popd",   L"prompt",   L"pushd", L"rd",    L"rem",
      L"ren",   L"rename", L"rmdir", L"set", L"setlocal", L"shift", L"time",    L"type"};
  for (const auto builtin : builtins)
    if (SameName(name, builtin)) return true;
  return false;
}

// Where the system looks for a program or module named without a folder:
// System32, the Windows folder, then the path.
std::vector<std::wstring> SearchFolders(const TCommandContext& context) {
  std::vector<std::wstring> folders = context.SystemFolders;
  if (folders.empty() && !WindowsFolder().empty())
    folders = {WindowsFolder() + L"\\System32", WindowsFolder()};
  std::wstring path(::GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find(L';', start), path.size());
    std::wstring folder(TrimCharacters(TrimBlanks(std::wstring_view(path).substr(start, end - start)), L"\""));
    if (!folder.empty()) folders.push_back(WithoutTrailingBackslash(std::move(folder)));
    start = end + 1;
  }
  return folders;
}

const std::wstring& WindowsOf(const TCommandContext& context) {
  return context.WindowsFolder.empty() ? WindowsFolder() : context.WindowsFolder;
}

TNamedFile Gone(std::wstring path) { return {std::move(path), TFileVerdict::Gone}; }
TNamedFile Found(std::wstring path) { return {std::move(path), TFileVerdict::Exists}; }
TNamedFile Unjudged(std::wstring path) { return {std::move(path), TFileVerdict::CannotJudge}; }

// The host a program is, by its file name with or without ".exe".
enum class THost { None, RunDll, RegSvr, Script, Mshta, PowerShell, Pwsh, Shell, Explorer };

constexpr std::array<std::pair<std::wstring_view, THost>, 9> Hosts = {{
      {L"rundll32", THost::RunDll},
      {L"regsvr32", THost::RegSvr},
      {L"wscript", THost::Script},
      {L"cscript", THost::Script},
      {L"mshta", THost::Mshta},
      {L"powershell", THost::PowerShell},
      {L"pwsh", THost::Pwsh},
      {L"cmd", THost::Shell},
      {L"explorer", THost::Explorer},
}};

THost HostOf(std::wstring_view program) {
  std::wstring_view name = LastComponent(program);
  if (name.size() > 4 && SameName(name.substr(name.size() - 4), L".exe")) name.remove_suffix(4);
  for (const auto& [host, kind] : Hosts)
    if (SameName(name, host)) return kind;
  return THost::None;
}

// PowerShell's switches that take a value, by the shortest prefix each accepts.
bool PowerShellSwitchTakesValue(std::wstring_view name) {
  static constexpr std::array<std::wstring_view, 11> withValue = {
      L"executionpolicy", L"ep", L"windowstyle", L"version", L"configurationname", L"psconsolefile",
      L"inputformat",     L"outputformat", L"workingdirectory", L"wd", L"settingsfile"};
  // -w is -WindowStyle's own short name; other one-letter switches stand for no value.
  if (SameName(name, L"w")) return true;
  if (name.size() < 2) return false;
  for (const auto full : withValue)
    if (name.size() <= full.size() && SameName(full.substr(0, name.size()), name)) return true;
  return false;
}

}  // namespace

std::optional<std::wstring> TCommandReading::GoneFile() const {
  if (Program.Verdict == TFileVerdict::Gone) return Program.Path;
  if (Program.Verdict == TFileVerdict::Exists && Hosted && Hosted->Verdict == TFileVerdict::Gone)
    return Hosted->Path;
  return std::nullopt;
}

bool TCommandLineReader::MayStartHost(std::wstring_view command) {
  // The hosts' names are ASCII: folding A to Z suffices.
  std::wstring folded(command);
  for (wchar_t& c : folded)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  for (const auto& host : Hosts)
    if (folded.find(host.first) != std::wstring::npos) return true;
  return false;
}

TCommandReading TCommandLineReader::Read(std::wstring_view command, const TCommandContext& context) const {
  // A command is one line; what follows a line break is never run.
  command = command.substr(0, command.find_first_of(L"\r\n"));
  std::optional<TCommandReading> first;
  for (const auto& expanded : ExpandEnvironmentInBothViews(TrimBlanks(command))) {
    auto reading = ReadAt(expanded, context, 0);
    if (!reading.GoneFile()) return reading;
    if (!first) first = std::move(reading);
  }
  return first.value_or(TCommandReading{});
}

TCommandReading TCommandLineReader::ReadAt(std::wstring_view command, const TCommandContext& context,
                                           int depth) const {
  std::wstring_view arguments;
  TCommandReading reading{FindProgram(TrimBlanks(command), context, arguments, false), std::nullopt};
  if (reading.Program.Verdict != TFileVerdict::Gone) reading.Hosted = ReadHosted(reading.Program, arguments, context, depth);
  return reading;
}

TNamedFile TCommandLineReader::FindProgram(std::wstring_view command, const TCommandContext& context,
                                           std::wstring_view& arguments, bool inShell) const {
  if (command.empty()) return Unjudged({});
  if (command.front() == L'"') {
    // An unclosed quote runs to the end, as the system reads it.
    const size_t close = command.find(L'"', 1);
    const std::wstring_view quoted = command.substr(1, close == std::wstring_view::npos ? close : close - 1);
    arguments = close == std::wstring_view::npos ? std::wstring_view() : command.substr(close + 1);
    const std::wstring path = NormalisedPath(TrimBlanks(quoted), WindowsOf(context));
    if (KindOf(path) == TPathKind::Bare) return FindBareProgram(path, context, inShell);
    return JudgeProgramPath(path, context);
  }

  // Unquoted: the name of a program on the path is one word; a path may
  // hold blanks, and the longest part before a blank that is a program wins.
  const size_t firstBlank = std::min(command.find_first_of(L" \t"), command.size());
  const std::wstring_view firstWord = command.substr(0, firstBlank);
  const size_t switchAt = [&] {
    for (size_t at = command.find_first_of(L" \t"); at != std::wstring_view::npos;
         at = command.find_first_of(L" \t", at + 1)) {
      const size_t next = command.find_first_not_of(L" \t", at);
      if (next != std::wstring_view::npos && (command[next] == L'/' || command[next] == L'-' ||
                                              command[next] == L'"' || command[next] == L'%'))
        return at;
    }
    return command.size();
  }();
  if (firstWord.find_first_of(L"\\/:") == std::wstring_view::npos) {
    // "My Tools\app.exe" is a relative path with a blank; "notepad C:\x" a
    // program and its argument.
    const size_t slash = command.find_first_of(L"\\/");
    const bool relativePath =
        slash < switchAt && command.substr(0, slash).find(L':') == std::wstring_view::npos;
    TNamedFile bare = FindBareProgram(std::wstring(firstWord), context, inShell);
    if (!relativePath || bare.Verdict == TFileVerdict::Exists) {
      arguments = command.substr(firstBlank);
      return bare;
    }
  }

  // Where each candidate ends, shortest first. No program's path holds more
  // than a few blanks; a text with thousands is no reason to look thousands
  // of times.
  std::vector<size_t> ends;
  for (size_t at = command.find_first_of(L" \t"); at != std::wstring_view::npos && ends.size() < MostBlanksInAPath;
       at = command.find_first_of(L" \t", at + 1))
    if (at > 0 && !IsBlank(command[at - 1])) ends.push_back(at);
  ends.push_back(command.size());
  const std::wstring& windows = WindowsOf(context);
  const auto candidate = [&](size_t end) { return NormalisedPath(command.substr(0, end), windows); };

  if (std::wstring shortest = candidate(ends.front()); !CanJudgeProgramPath(shortest, context)) {
    arguments = command.substr(ends.front());
    return Unjudged(std::move(shortest));
  }
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
    if (TNamedFile found = JudgeProgramPath(candidate(*end), context); found.Verdict == TFileVerdict::Exists) {
      arguments = command.substr(*end);
      return found;
    }
  }
  // Gone: name the program as its author meant it, the first part that ends
  // in a program's extension, else any extension, else the text before the
  // first switch.
  for (const auto test : {&HasProgramExtension, &HasExtension})
    for (const size_t end : ends)
      if (end <= switchAt && test(command.substr(0, end))) {
        arguments = command.substr(end);
        return Gone(candidate(end));
      }
  arguments = command.substr(switchAt);
  return Gone(NormalisedPath(TrimBlanks(command.substr(0, switchAt)), windows));
}

bool TCommandLineReader::CanJudgeProgramPath(const std::wstring& path, const TCommandContext& context) const {
  switch (KindOf(path)) {
    case TPathKind::Drive: return !IsPlausiblePath(path) || FFiles.CanJudgeDrive(path[0]);
    case TPathKind::Relative:
    case TPathKind::Bare: return !context.WorkingFolder.empty();
    default: return false;
  }
}

TNamedFile TCommandLineReader::JudgeProgramPath(const std::wstring& path, const TCommandContext& context) const {
  switch (KindOf(path)) {
    case TPathKind::Drive:
      // Drives A: and B: in capitals stay gone without a look: a floppy never comes back.
      if (!IsPlausiblePath(path)) return Gone(path);
      if (!FFiles.CanJudgeDrive(path[0])) return Unjudged(path);
      if (auto found = ExistingProgram(path)) return Found(std::move(*found));
      return Gone(path);
    case TPathKind::Relative:
    case TPathKind::Bare:
      if (context.WorkingFolder.empty()) return Unjudged(path);
      return JudgeProgramPath(context.WorkingFolder + L"\\" + path, {});
    default:
      return Unjudged(path);
  }
}

std::optional<std::wstring> TCommandLineReader::ExistingProgram(const std::wstring& path) const {
  if (FFiles.FileExists(path)) return path;
  if (HasExtension(path)) return std::nullopt;
  for (const auto extension : ProgramExtensions)
    if (FFiles.FileExists(path + std::wstring(extension))) return path + std::wstring(extension);
  return std::nullopt;
}

std::optional<std::wstring> TCommandLineReader::AppPath(const std::wstring& name,
                                                        const TCommandContext& context) const {
  const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
  for (const TRootKey root : {TRootKey::CurrentUser, TRootKey::LocalMachine})
    if (const auto path = RegistryReadString(root, key, L"", context.View); path && !path->empty()) {
      const std::wstring expanded = ExpandEnvironment(TrimCharacters(TrimBlanks(*path), L"\""));
      if (KindOf(expanded) == TPathKind::Drive) return expanded;
    }
  return std::nullopt;
}

TNamedFile TCommandLineReader::FindBareProgram(const std::wstring& name, const TCommandContext& context,
                                               bool inShell) const {
  if (inShell && IsShellBuiltin(name)) return Unjudged(name);
  std::vector<std::wstring> names;
  if (HasExtension(name))
    names.push_back(name);
  else
    for (const auto extension : ProgramExtensions) names.push_back(name + std::wstring(extension));
  // App Paths registers programs by their name with ".exe", as the shell looks them up.
  if (const auto path = AppPath(HasExtension(name) ? name : name + L".exe", context); path && FFiles.FileExists(*path))
    return Found(*path);
  std::vector<std::wstring> folders = SearchFolders(context);
  if (!context.WorkingFolder.empty()) folders.insert(folders.begin(), context.WorkingFolder);
  for (const auto& folder : folders)
    for (const auto& candidate : names)
      if (FFiles.FileExists(JoinPath(folder, candidate))) return Found(JoinPath(folder, candidate));
  return Gone(name);
}

std::optional<TNamedFile> TCommandLineReader::ReadHosted(const TNamedFile& program, std::wstring_view arguments,
                                                         const TCommandContext& context, int depth) const {
  if (depth >= DeepestHost) return std::nullopt;
  arguments = TrimBlanks(arguments);
  switch (HostOf(program.Path)) {
    case THost::None:
      return std::nullopt;
    case THost::RunDll: {
      // The module runs up to the comma before its entry point.
      std::wstring_view module = arguments;
      if (!module.empty() && module.front() == L'"') {
        const size_t close = module.find(L'"', 1);
        module = module.substr(1, close == std::wstring_view::npos ? close : close - 1);
      } else {
        module = module.substr(0, module.find(L','));
      }
      if (TrimBlanks(module).empty()) return std::nullopt;
      return FindModule(std::wstring(TrimBlanks(module)), FolderOf(program.Path), context);
    }
    case THost::RegSvr:
      // The module follows the switches ("/s", "/i:command", "-u").
      for (std::wstring_view rest = arguments; !TrimBlanks(rest).empty();) {
        const std::wstring argument = NextArgument(rest);
        if (!argument.empty() && argument.front() != L'/' && argument.front() != L'-')
          return FindModule(argument, FolderOf(program.Path), context);
      }
      return std::nullopt;
    case THost::Script:
      // "//B", "//NoLogo" are the host's own; the first other is the script.
      for (std::wstring_view rest = arguments; !TrimBlanks(rest).empty();) {
        const std::wstring_view before = TrimBlanks(rest);
        const std::wstring argument = NextArgument(rest);
        if (argument.rfind(L"//", 0) != 0) return JudgeArgumentFile(before, context, false);
      }
      return std::nullopt;
    case THost::Mshta: {
      std::wstring_view rest = arguments;
      const std::wstring argument = NextArgument(rest);
      if (argument.empty() || KindOf(argument) == TPathKind::Url) return std::nullopt;
      return JudgeArgumentFile(arguments, context, false);
    }
    case THost::PowerShell:
    case THost::Pwsh:
      for (std::wstring_view rest = arguments; !TrimBlanks(rest).empty();) {
        const std::wstring argument = NextArgument(rest);
        if (argument.empty()) continue;
        if (argument.front() != L'-' && argument.front() != L'/') {
          // A bare first argument is a command to PowerShell 5 and a script to PowerShell 7.
          if (HostOf(program.Path) == THost::PowerShell) return std::nullopt;
          return JudgeArgumentFile(argument, context, false);
        }
        std::wstring_view name = std::wstring_view(argument).substr(1);
        const size_t colon = name.find(L':');
        name = name.substr(0, colon);
        if (!name.empty() && name.size() <= 4 && SameName(std::wstring_view(L"file").substr(0, name.size()), name))
          return colon == std::wstring_view::npos
                     ? JudgeArgumentFile(TrimBlanks(rest), context, false)
                     : JudgeArgumentFile(L"\"" + argument.substr(colon + 2) + L"\"", context, false);
        if (!name.empty() && (SameName(std::wstring_view(L"command").substr(0, std::min<size_t>(name.size(), 7)), name) ||
                              StartsWithName(L"encodedcommand", name) || SameName(name, L"ec")))
          return std::nullopt;
        if (PowerShellSwitchTakesValue(name)) NextArgument(rest);
      }
      return std::nullopt;
    case THost::Shell:
      // "/c" or "/k" and a command; the other switches change the console.
      for (std::wstring_view rest = arguments; !TrimBlanks(rest).empty();) {
        const std::wstring argument = NextArgument(rest);
        if (SameName(argument, L"/c") || SameName(argument, L"/k"))
          return ReadShellCommand(TrimBlanks(rest), context, depth + 1);
        if (argument.empty() || argument.front() != L'/') return std::nullopt;
      }
      return std::nullopt;
    case THost::Explorer:
      // Its switches and their paths are separated by commas as well as blanks.
      for (std::wstring_view rest = arguments; !TrimBlanks(rest).empty();) {
        const std::wstring argument = NextArgument(rest);
        std::wstring_view parts = argument;
        while (!parts.empty()) {
          const size_t comma = std::min(parts.find(L','), parts.size());
          const std::wstring_view part = TrimCharacters(TrimBlanks(parts.substr(0, comma)), L"\"");
          parts = comma < parts.size() ? parts.substr(comma + 1) : std::wstring_view();
          if (part.empty() || part.front() == L'/' || part.rfind(L"::", 0) == 0) continue;
          return JudgeArgumentFile(L"\"" + std::wstring(part) + L"\"", context, true);
        }
      }
      return std::nullopt;
  }
  return std::nullopt;
}

TNamedFile TCommandLineReader::FindModule(std::wstring module, const std::wstring& hostFolder,
                                          const TCommandContext& context) const {
  module = NormalisedPath(TrimCharacters(TrimBlanks(module), L"\""), WindowsOf(context));
  // The system adds ".dll" to a module name without an extension.
  const bool hasExtension = HasExtension(module);
  const auto loadable = [&](const std::wstring& path) {
    return FFiles.FileExists(path) || (!hasExtension && FFiles.FileExists(path + L".dll"));
  };
  switch (KindOf(module)) {
    case TPathKind::Bare: {
      std::vector<std::wstring> folders = SearchFolders(context);
      if (!hostFolder.empty()) folders.insert(folders.begin(), hostFolder);
      for (const auto& folder : folders)
        if (loadable(JoinPath(folder, module))) return Found(JoinPath(folder, module));
      return Gone(module);
    }
    case TPathKind::Drive:
      if (!IsPlausiblePath(module)) return Gone(module);
      if (!FFiles.CanJudgeDrive(module[0])) return Unjudged(module);
      if (loadable(module)) return Found(module);
      // An unquoted module with blanks and no entry point: a part before a blank may be it.
      for (size_t blank = module.find(L' '), tried = 0; blank != std::wstring::npos && tried < MostBlanksInAPath;
           blank = module.find(L' ', blank + 1), ++tried)
        if (loadable(std::wstring(TrimBlanks(std::wstring_view(module).substr(0, blank)))))
          return Found(module.substr(0, blank));
      return Gone(module);
    default:
      return Unjudged(module);
  }
}

TNamedFile TCommandLineReader::JudgeArgumentFile(std::wstring_view argument, const TCommandContext& context,
                                                 bool foldersCount) const {
  // Quoted, the argument is one path; unquoted, its longest part before a
  // blank that is there, else its first word.
  std::vector<std::wstring> candidates;
  if (!argument.empty() && argument.front() == L'"') {
    std::wstring_view rest = argument;
    candidates.push_back(NextArgument(rest));
  } else {
    for (size_t at = argument.find_first_of(L" \t");
         at != std::wstring_view::npos && candidates.size() < MostBlanksInAPath;
         at = argument.find_first_of(L" \t", at + 1))
      candidates.emplace_back(TrimBlanks(argument.substr(0, at)));
    candidates.emplace_back(TrimBlanks(argument));
  }
  std::optional<TNamedFile> first;
  for (const auto& candidate : candidates) {
    std::wstring path = NormalisedPath(candidate, WindowsOf(context));
    const TPathKind kind = KindOf(path);
    if ((kind == TPathKind::Relative || kind == TPathKind::Bare) && !context.WorkingFolder.empty())
      path = context.WorkingFolder + L"\\" + path;
    TNamedFile judged = JudgePath(path, foldersCount);
    if (judged.Verdict == TFileVerdict::Exists) return judged;
    if (!first) first = std::move(judged);
    if (first->Verdict == TFileVerdict::CannotJudge) break;
  }
  return first.value_or(Unjudged({}));
}

TNamedFile TCommandLineReader::JudgePath(const std::wstring& path, bool foldersCount) const {
  if (KindOf(path) != TPathKind::Drive) return Unjudged(path);
  if (!IsPlausiblePath(path)) return Gone(path);
  if (!FFiles.CanJudgeDrive(path[0])) return Unjudged(path);
  const bool exists = foldersCount ? FFiles.FileOrDirectoryExists(path) : FFiles.FileExists(path);
  return exists ? Found(path) : Gone(path);
}

TNamedFile TCommandLineReader::ReadShellCommand(std::wstring_view command, const TCommandContext& context,
                                                int depth) const {
  // cmd drops the outer quotes of ""program" arguments".
  if (command.size() > 2 && command[0] == L'"' && command[1] == L'"' && command.back() == L'"')
    command = command.substr(1, command.size() - 2);
  // The first command of a chain or pipe is the one that starts.
  bool inQuotes = false;
  for (size_t at = 0; at < command.size(); ++at) {
    if (command[at] == L'"') inQuotes = !inQuotes;
    if (!inQuotes && std::wstring_view(L"&|<>").find(command[at]) != std::wstring_view::npos) {
      command = TrimBlanks(command.substr(0, at));
      break;
    }
  }
  std::wstring_view rest = command;
  if (SameName(NextArgument(rest), L"start")) {
    // start ["title"] [switches] program: the first quoted argument is the title.
    std::wstring_view afterStart = TrimBlanks(rest);
    if (!afterStart.empty() && afterStart.front() == L'"') NextArgument(afterStart);
    for (;;) {
      std::wstring_view next = afterStart;
      const std::wstring argument = NextArgument(next);
      if (argument.empty() || argument.front() != L'/') break;
      afterStart = next;
      if (SameName(argument, L"/d") || SameName(argument, L"/node") || SameName(argument, L"/affinity"))
        NextArgument(afterStart);
    }
    afterStart = TrimBlanks(afterStart);
    if (afterStart.empty()) return Unjudged({});
    std::wstring_view arguments;
    TNamedFile target = FindProgram(afterStart, context, arguments, false);
    // start opens documents and folders as well as programs.
    if (target.Verdict == TFileVerdict::Gone && KindOf(target.Path) == TPathKind::Drive &&
        FFiles.FileOrDirectoryExists(target.Path))
      return Found(target.Path);
    if (target.Verdict != TFileVerdict::Exists) return target;
    TCommandReading reading{target, ReadHosted(target, arguments, context, depth)};
    if (const auto gone = reading.GoneFile()) return Gone(*gone);
    return target;
  }
  std::wstring_view arguments;
  TCommandReading reading{FindProgram(command, context, arguments, true), std::nullopt};
  if (reading.Program.Verdict == TFileVerdict::Exists) reading.Hosted = ReadHosted(reading.Program, arguments, context, depth);
  if (const auto gone = reading.GoneFile()) return Gone(*gone);
  return reading.Program;
}

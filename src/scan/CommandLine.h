#pragma once
// What a command text starts: its program, and the file the program's host
// (rundll32, regsvr32, the script hosts, mshta, PowerShell, cmd, explorer)
// is asked to run. Start-up entries, services, tasks, the fixed checks and
// the report read their commands here, so that they all agree on one rule.
//
// Each file comes with a verdict. "Cannot judge" is never a finding: the
// file lies where nobody can look now (a network path, a drive that is not
// there or holds removable media, a URL, a path relative to a folder we do
// not know), so a working entry is never taken for a broken one.
#include "ScanState.h"
#include "registry/Registryx86x64.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TFileVerdict { Exists, Gone, CannotJudge };

struct TNamedFile {
  // Where it was found; as the command names it (expanded, without quotes
  // and switches) when it is gone or cannot be judged.
  std::wstring Path;
  TFileVerdict Verdict = TFileVerdict::CannotJudge;
  bool operator==(const TNamedFile&) const = default;
};

struct TCommandReading {
  TNamedFile Program;
  // What the host runs; none for a program that is no host, or a host asked
  // to run no file (a PowerShell command, an mshta URL).
  std::optional<TNamedFile> Hosted;
  // The file that makes the command fail: the program when it is gone, else
  // the hosted file when the program is there and that file is gone.
  std::optional<std::wstring> GoneFile() const;
};

struct TCommandContext {
  // The registry view the command was read in: App Paths are looked up
  // there. Empty: the process-wide view flag.
  TViewOverride View;
  // The folder a relative name is taken from (a task's working folder);
  // empty when unknown, and such names cannot be judged.
  std::wstring WorkingFolder;
  // The Windows folder "\SystemRoot\" and "system32\..." name, and the
  // folders a bare name is looked for in before the path: empty for the
  // machine's own (a report of a test's machine gives its own).
  std::wstring WindowsFolder;
  std::vector<std::wstring> SystemFolders;
};

class TCommandLineReader {
public:
  // The reader asks the file system through `files`, which caches per scan.
  explicit TCommandLineReader(TFileExistence& files) : FFiles(files) {}

  // Reads the command as written. Variables are expanded as programs of
  // either bitness expand them (%ProgramFiles% differs), and a file is gone
  // only when it is gone for both; the first line alone is a command.
  TCommandReading Read(std::wstring_view command, const TCommandContext& context = {}) const;
  // The same for one line whose variables are expanded already (a scan
  // expands every text once for both bitnesses).
  TCommandReading ReadExpanded(std::wstring_view command, const TCommandContext& context = {}) const {
    return ReadAt(command, context, 0);
  }
  // Whether the command may start a host: its text names one. Cheap, for
  // the many texts that start none.
  static bool MayStartHost(std::wstring_view command);
  // The verdict on a path that is no command (a folder, a document): a
  // drive path is looked at where it can be, anything else cannot be judged.
  TNamedFile JudgePath(const std::wstring& path, bool foldersCount) const;

private:
  TCommandReading ReadAt(std::wstring_view command, const TCommandContext& context, int depth) const;
  // Whether a program path of this kind can be looked at, without looking.
  bool CanJudgeProgramPath(const std::wstring& path, const TCommandContext& context) const;
  TNamedFile FindProgram(std::wstring_view command, const TCommandContext& context, std::wstring_view& arguments,
                         bool inShell) const;
  TNamedFile JudgeProgramPath(const std::wstring& path, const TCommandContext& context) const;
  TNamedFile FindBareProgram(const std::wstring& name, const TCommandContext& context, bool inShell) const;
  std::optional<TNamedFile> ReadHosted(const TNamedFile& program, std::wstring_view arguments,
                                       const TCommandContext& context, int depth) const;
  TNamedFile FindModule(std::wstring module, const std::wstring& hostFolder, const TCommandContext& context) const;
  TNamedFile JudgeArgumentFile(std::wstring_view argument, const TCommandContext& context, bool foldersCount) const;
  TNamedFile ReadShellCommand(std::wstring_view command, const TCommandContext& context, int depth) const;
  // The path with the extensions Windows tries for a name without one.
  std::optional<std::wstring> ExistingProgram(const std::wstring& path) const;
  std::optional<std::wstring> AppPath(const std::wstring& name, const TCommandContext& context) const;

  TFileExistence& FFiles;
};

#include "FileNotFound.h"

#include "Ownership.h"
#include "Redirection.h"
#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "common/Paths.h"
#include "core/LanguageManager.h"
#include "core/Logger.h"
#include "registry/FileSystemViews.h"

#include <vector>

namespace {

enum class TRestoreSource { Shipped, DllCache, SystemFileChecker };

struct TRestoreStep {
  TRestoreSource Source;
  // The shipped file's name; empty for the other sources.
  std::wstring Name;
};

std::vector<TRestoreStep> RestorePlan(const TWindowsVersion& version, const TFileNotFound& problem) {
  std::vector<TRestoreStep> plan;
  const auto ship = [&plan](const std::wstring& name) {
    if (!name.empty()) plan.push_back({TRestoreSource::Shipped, name});
  };
  const TRestoreStep checker{TRestoreSource::SystemFileChecker, {}};
  if (version.Major == 5) {
    // 5.2 is XP x64 or Server 2003, for which no XP copy fits.
    if (version.Minor == 1) ship(problem.XPSource);
    plan.push_back({TRestoreSource::DllCache, {}});
  } else if (version.Major == 6 && version.Minor <= 1) {
    if (version.Workstation) ship(version.Minor == 0 ? problem.VistaSource : problem.Win7Source);
    plan.push_back(checker);
  } else if (version.Major >= 6) {
    // No shipped copy fits a later version: a Windows 7 program there would
    // pass for repaired while it breaks what loads it.
    plan.push_back(checker);
  }
  return plan;
}

// The file operations below act on the real system folder.
bool FileExists(const std::wstring& path) {
  const TRedirectionOff native;
  return IsFile(path);
}

// Copies without replacing: a file that appeared meanwhile is kept. Returns
// what happened, for the user.
std::wstring CopyReplacement(const std::wstring& source, const std::wstring& target) {
  if (!FileExists(source)) return L"no copy at " + source;
  const TRedirectionOff native;
  if (::CopyFileW(source.c_str(), target.c_str(), TRUE)) return L"copied " + source;
  return L"copying " + source + L" failed: " + SystemErrorText(::GetLastError());
}

std::wstring RunSystemFileChecker(const std::wstring& target) {
  // One file, not /scannow: that would check the whole system for many minutes.
  const TRedirectionOff native;
  const TToolCommand command = ScanFileCommand(SystemFolder(), target);
  return L"System File Checker: " +
         CommandResultText(command.CommandLine,
                           RunHiddenCommand(command.Program, command.CommandLine, SystemFileCheckerTimeout));
}

}  // namespace

TFileNotFound::TFileNotFound(std::wstring filePath, std::wstring win7Source, std::wstring vistaSource,
                             std::wstring xpSource)
    : FilePath(std::move(filePath)),
      Win7Source(std::move(win7Source)),
      VistaSource(std::move(vistaSource)),
      XPSource(std::move(xpSource)) {}

TExpected<void> TFileNotFound::Fix(TAccessListJournal&) { return FixOn(RunningWindowsVersion()); }

TExpected<void> TFileNotFound::FixOn(const TWindowsVersion& version) {
  const std::wstring target = NativeSystemPath(FilePath);
  // Never over a file that is there, nor its owner or access list.
  if (FileExists(target)) return {};
  // Newer Windows gives system files to its installer account.
  TakeOwnership(target);
  std::vector<std::wstring> tried;
  for (const TRestoreStep& step : RestorePlan(version, *this)) {
    if (FileExists(target)) break;
    switch (step.Source) {
      case TRestoreSource::Shipped: tried.push_back(CopyReplacement(GetInstallFolder() + step.Name, target)); break;
      case TRestoreSource::DllCache:
        tried.push_back(CopyReplacement(SystemFolder() + L"\\dllcache\\" + FileNameOf(target), target));
        break;
      case TRestoreSource::SystemFileChecker: tried.push_back(RunSystemFileChecker(target)); break;
    }
  }
  GrantReadAccess(target);
  if (FileExists(target)) return {};
  std::wstring why = L"Critical system file " + FileNameOf(FilePath) + L" is still missing at " + target + L". ";
  if (tried.empty()) {
    why += L"No way to restore it is known on Windows " + std::to_wstring(version.Major) + L"." +
           std::to_wstring(version.Minor) + L".";
  } else {
    why += L"Tried: ";
    for (size_t i = 0; i < tried.size(); ++i) why += (i == 0 ? L"" : L"; ") + tried[i];
    why += L".";
  }
  WriteLog(why);
  return EUserError(why);
}

std::wstring TFileNotFound::GetDescription() const {
  return LangManager().Format(TTextId::MissingProgram, {FileNameOf(FilePath)});
}

std::wstring TFileNotFound::GetReason() const {
  return LangManager().Format(TTextId::MissingProgramReason, {FilePath});
}

TFindingFields TFileNotFound::Fields() const {
  return {"sysfile", "path", nullptr, FilePath, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

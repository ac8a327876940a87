#include "Scanners.h"

#include "CommandLine.h"

#include "common/Environment.h"
#include "common/Trim.h"
#include "common/KnownFolders.h"
#include "common/Names.h"
#include "common/PathExistence.h"
#include "common/UniqueHandle.h"
#include "core/Logger.h"
#include "registry/FileSystemViews.h"
#include "registry/RegisteredClass.h"
#include "repair/CleanerRegKeyProduct.h"
#include "repair/CleanerRegValueProduct.h"

#include <pcre2.h>
#include <shlobj.h>

#include <algorithm>

namespace {

void RemoveAll(std::wstring& text, const std::wstring& part) {
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// Software keys Windows relies on though they are often empty: AppDataLow is
// the one place low-integrity programs may write, and Policies carries the
// access list that keeps users from writing policy. Their values are still
// tested; no key of theirs is ever an empty-key finding.
bool IsKeptEmptySoftwareKey(const std::wstring& name) {
  return SameName(name, L"AppDataLow") || SameName(name, L"Policies");
}

// What an empty subtree's top is reported for.
constexpr wchar_t EmptyKeyReason[] = L"empty key";

// The two walks, which find different things in the same key.
constexpr int KeyTreeWalk = 1;
constexpr int ValuesTreeWalk = 2;

}  // namespace

TScanner::TScanner()
    : FPathPattern(LR"(^([a-z]:\\[^/:*?"<>|\r\n]*))", PCRE2_CASELESS | PCRE2_MULTILINE),
      FArgumentPattern(LR"(([,/] *[\w-]*)?$)") {}

TScanner::~TScanner() = default;

bool TScanner::IsDrivePath(std::wstring_view text) const { return FPathPattern.Match(text).has_value(); }

std::optional<std::wstring> TScanner::MissingFile(std::wstring_view text) const {
  // Missing only when missing for programs of both bitnesses: a COM server in
  // System32 or an autorun under %ProgramFiles% of the other view is sound.
  // The user is shown the path as this program reads it.
  std::optional<std::wstring> ownView;
  for (const auto& expanded : ExpandEnvironmentInBothViews(TrimBlanks(text))) {
    auto tested = MissingExpanded(expanded);
    if (!tested) return std::nullopt;
    if (!ownView) ownView = std::move(tested);
  }
  return ownView;
}

std::optional<std::wstring> TScanner::MissingExpanded(const std::wstring& expanded) const {
  if (auto missing = MissingPath(expanded)) return missing;
  // The program is there, or is named without a folder: a host that runs
  // the file its arguments name fails with "The specified module could not
  // be found" when that file is gone.
  if (!TCommandLineReader::MayStartHost(expanded)) return std::nullopt;
  const auto reading =
      TCommandLineReader(*FileSystem).ReadExpanded(std::wstring_view(expanded).substr(0, expanded.find_first_of(L"\r\n")));
  if (reading.Program.Verdict == TFileVerdict::Exists && reading.Hosted &&
      reading.Hosted->Verdict == TFileVerdict::Gone)
    return reading.Hosted->Path;
  return std::nullopt;
}

std::optional<std::wstring> TScanner::MissingPath(const std::wstring& expanded) const {
  const auto path = FPathPattern.Match(expanded);
  if (!path) return std::nullopt;
  if (FileSystem->FileOrDirectoryExists(expanded)) return std::nullopt;

  // The run of path characters of the matching line, without a trailing
  // ",<icon index>" or "/<switch>" (every copy of that text goes).
  std::wstring tested(path->Group(1));
  const auto argument = FArgumentPattern.Match(tested);
  if (argument && !argument->Group(0).empty()) RemoveAll(tested, std::wstring(argument->Group(0)));
  tested = std::wstring(TrimBlanks(tested));
  if (tested != expanded && FileSystem->FileOrDirectoryExists(tested)) return std::nullopt;
  // The shell's cache of program names (MuiCache) names its values
  // "<program>.FriendlyAppName" and "<program>.ApplicationCompany".
  for (const std::wstring_view suffix :
       {std::wstring_view(L".FriendlyAppName"), std::wstring_view(L".ApplicationCompany")})
    if (tested.size() > suffix.size() &&
        SameName(std::wstring_view(tested).substr(tested.size() - suffix.size()), suffix) &&
        FileSystem->FileOrDirectoryExists(tested.substr(0, tested.size() - suffix.size())))
      return std::nullopt;
  // What the system would start: "C:\Tools\tool /background" runs tool.exe,
  // and a file on a drive that is not there now cannot be judged.
  const auto program = TCommandLineReader(*FileSystem).ReadExpanded(tested).Program;
  if (program.Verdict != TFileVerdict::Gone) return std::nullopt;
  return program.Path;
}

std::optional<std::wstring> TScanner::MissingCommandFile(std::wstring_view command) const {
  return TCommandLineReader(*FileSystem).Read(command).GoneFile();
}

std::wstring TScanner::KeyIdentity(TRootKey root, const std::wstring& key,
                                   std::optional<std::wstring> kernelName) const {
  if (!kernelName)
    if (const auto opened = TRegistryKey::Open(root, key, KeyTestAccess)) kernelName = opened->KernelName();
  if (kernelName) return UpperCaseName(std::move(*kernelName));
  return UpperCaseName(FullKeyName(root, key)) + L"|" + std::to_wstring(PassView);
}

void TScanner::ReportKey(TRootKey root, const std::wstring& key, std::wstring reason,
                         std::optional<std::wstring> kernelName) {
  if (!Reported->FirstTime(KeyIdentity(root, key, std::move(kernelName)) + L"\n")) return;
  OnProblemFound(std::make_unique<TCleanerRegKeyProduct>(root, key, PassView, std::move(reason)));
}

void TScanner::ReportValue(TRootKey root, const std::wstring& key, const std::wstring& valueName, std::wstring reason,
                           std::optional<std::wstring> kernelName) {
  // Value names are compared as the registry compares them: without regard to case.
  if (!Reported->FirstTime(KeyIdentity(root, key, std::move(kernelName)) + L"\n" + UpperCaseName(valueName))) return;
  OnProblemFound(std::make_unique<TCleanerRegValueProduct>(root, key, valueName, PassView, std::move(reason)));
}

void TScanner::ReportMissingValueNames(TRootKey root, const std::wstring& key, const std::vector<std::wstring>& names,
                                       const std::optional<std::wstring>& kernelName) {
  for (const auto& name : names)
    if (auto missing = MissingFile(name)) ReportValue(root, key, name, std::move(*missing), kernelName);
}

void TScanner::ScanValues(TRootKey root, const std::wstring& key) {
  const auto opened = TRegistryKey::Open(root, key, ReadAccess);
  if (opened) ReportMissingValueNames(root, key, opened->ValueNames(), opened->KernelName());
}

bool TScanner::HasValues(TRootKey root, const std::wstring& key) const {
  return !RegistryGetValueNames(root, key).empty();
}

void TScanner::ScanKeyTree(TRootKey root, const std::wstring& path, bool& parentNotEmpty) {
  TOpenedKey key;
  key.Key = TRegistryKey::Open(root, path, ReadAccess, {}, &key.Error);
  WalkKeyTree(root, path, key, parentNotEmpty);
}

// Each key is opened once and held while its subkeys are walked.
void TScanner::WalkKeyTree(TRootKey root, const std::wstring& path, const TOpenedKey& key, bool& parentNotEmpty) {
  if (IsStopRequested()) return;
  OnProgress(FullKeyName(root, path));
  if (!key.Key) {
    // A key we may not read is not known to be empty, and neither is its
    // parent: deleting either would delete what we could not see. A key
    // that no longer exists is no finding at all.
    if (key.Error != ERROR_FILE_NOT_FOUND) parentNotEmpty = true;
    return;
  }
  const auto kernelName = key.Key->KernelName();
  const uint64_t walkKey = kernelName ? TWalkedKeys::Identify(KeyTreeWalk, *kernelName) : 0;
  if (const auto earlier = kernelName ? Walked->Enter(walkKey) : std::nullopt) {
    // Walked before under this very name: what is below it is known. An
    // empty one may have been judged only as part of a larger empty tree
    // there, so it is reported here when its parent is not empty (once: the
    // report knows what was reported).
    if (*earlier != TWalkedKeys::TResult::Empty)
      parentNotEmpty = true;
    else if (parentNotEmpty)
      ReportKey(root, path, EmptyKeyReason, kernelName);
    return;
  }
  const auto names = key.Key->Names();
  ReportMissingValueNames(root, path, names.Values, kernelName);
  bool notEmpty = !names.Values.empty();
  for (const auto& name : names.Subkeys) {
    if (IsStopRequested()) break;
    try {
      TOpenedKey child;
      child.Key = key.Key->OpenSubkey(name, WithView(ReadAccess, {}), &child.Error);
      WalkKeyTree(root, JoinKeyPath(path, name), child, notEmpty);
    } catch (const std::exception& error) {
      // One subkey's failure (a pattern error, a handler's error) must not end the walk of its siblings.
      WriteLog(JoinKeyPath(path, name) + L": " + ErrorText(error));
    }
  }
  // A walk cut short has not seen everything below this key: never judge it
  // empty. A labelled key is in use however empty: a low-integrity program
  // cannot create it again once it is gone.
  const bool empty = !notEmpty && !IsStopRequested() && !key.Key->HasIntegrityLabel();
  if (kernelName) Walked->Leave(walkKey, empty);
  if (!empty)
    parentNotEmpty = true;
  else if (parentNotEmpty)
    ReportKey(root, path, EmptyKeyReason, kernelName);
}

void TScanner::ScanValuesTree(TRootKey root, const std::wstring& path) {
  TOpenedKey key;
  key.Key = TRegistryKey::Open(root, path, ReadAccess);
  WalkValuesTree(root, path, key);
}

void TScanner::WalkValuesTree(TRootKey root, const std::wstring& path, const TOpenedKey& key) {
  if (!key.Key) return;
  OnProgress(FullKeyName(root, path));
  const auto kernelName = key.Key->KernelName();
  if (kernelName && Walked->Enter(TWalkedKeys::Identify(ValuesTreeWalk, *kernelName))) return;
  const auto names = key.Key->Names();
  ReportMissingValueNames(root, path, names.Values, kernelName);
  for (const auto& name : names.Subkeys) {
    if (IsStopRequested()) break;
    try {
      TOpenedKey child;
      child.Key = key.Key->OpenSubkey(name, WithView(ReadAccess, {}));
      WalkValuesTree(root, JoinKeyPath(path, name), child);
    } catch (const std::exception& error) {
      // As in WalkKeyTree: the siblings are still walked.
      WriteLog(JoinKeyPath(path, name) + L": " + ErrorText(error));
    }
  }
}

void TScanner::ScanSoftwareKey(TRootKey root, const std::wstring& softwareKey) {
  bool parentNotEmpty = true;
  for (const auto& name : RegistryGetKeyNames(root, softwareKey)) {
    if (name == L"Classes" || name == L"Microsoft" || name == L"Wow6432Node") continue;
    if (IsKeptEmptySoftwareKey(name))
      ScanValuesTree(root, softwareKey + L"\\" + name);
    else
      ScanKeyTree(root, softwareKey + L"\\" + name, parentNotEmpty);
  }
}

std::optional<std::wstring> TScanner::MissingServer(const std::wstring& classIdentifier) const {
  const auto found = LookUpClass(classIdentifier);
  const auto server = found && found->Server ? RegistryStringOf(*found->Server) : std::nullopt;
  return MissingFile(server.value_or(L""));
}

#pragma once
// TScanner, the base of the area scanners.
//
// Contract. The scan manager creates each scanner once, binds its three
// callbacks and calls Scan once per registry view pass; the process-wide view
// flag decides which view every registry read sees, so a scanner never names
// a view itself. A scanner keeps nothing between passes but its compiled
// patterns; the scan keeps which keys its walks entered and which objects it
// reported (TWalkedKeys, TReportedObjects), so that a key both views share,
// or the user's keys seen under two roots, are walked and reported once.
// It hands each finding over through OnProblemFound (the receiver owns it),
// reports the key each walk visits through OnProgress, and asks
// IsStopRequested between units of work: when that answers true it stops
// visiting and returns. All of it runs on the scan thread.
//
// An area scanner only says where to look: it builds its Scan from the walks
// and the path test below.
#include "RegularExpression.h"
#include "registry/Registryx86x64.h"
#include "repair/CleanerScanProduct.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What the file system answered during one scan. The same paths come up
// again and again (a user's keys are seen under two roots and in both views)
// and many names sit in the same few folders, while some systems are slow to
// say that a name is missing: a folder is listed once and later questions
// about names in it are answered from the list. Scan-thread only.
class TFileExistence {
public:
  // In any view of the file system (see FileSystemViewsOf).
  bool FileExists(const std::wstring& path);
  bool FileOrDirectoryExists(const std::wstring& path);

private:
  // The attributes of the name in its folder's list; INVALID_FILE_ATTRIBUTES
  // when it is not there. Empty when the list cannot answer for this path.
  std::optional<DWORD> ListedAttributes(const std::wstring& path);
  bool Exists(const std::wstring& path, bool directoriesCount);

  struct TFolder {
    bool Listed = false;  // false: the folder could not be listed, ask the system directly
    std::unordered_map<std::wstring, DWORD> Names;  // upper case
  };
  std::unordered_map<std::wstring, TFolder> FFolders;  // upper-case folder path
  size_t FListedNames = 0;
};

// The objects one scan has reported, by the names the system gives them, so
// that an object seen under two roots (HKEY_CURRENT_USER and
// HKEY_USERS\<SID>) or in both views is reported once: under the first name
// and in the first view it was found in. Shared by the scanners of a scan;
// scan-thread only.
class TReportedObjects {
public:
  // True the first time the identity comes up. Kept as a 64-bit hash, as
  // the walked keys are: tens of thousands of findings stay small.
  bool FirstTime(const std::wstring& identity);

private:
  std::unordered_set<uint64_t> FHashes;
};

// The keys one scan's walks have entered, by walk and by the system's own
// name of the key (a 64-bit hash of it: a walk of hundreds of thousands of
// keys stays small), with what the walk found below each. A walk that
// reaches a key the same walk entered before in this scan, in the other pass
// or from another root (HKEY_USERS\<SID> is HKEY_CURRENT_USER), takes that
// answer instead of walking it again; a key reached again while its own walk
// is still below it (a registry link that leads back up) counts as not empty.
// Shared by the scanners of a scan; scan-thread only.
class TWalkedKeys {
public:
  enum class TResult : uint8_t { Walking, Empty, NotEmpty };
  // What a walk knows a key by.
  static uint64_t Identify(int walk, const std::wstring& kernelName);
  // Notes that the walk enters the key; what an earlier entry found, if any.
  std::optional<TResult> Enter(uint64_t key);
  // What the walk found below the key it entered.
  void Leave(uint64_t key, bool empty) { FResults[key] = empty ? TResult::Empty : TResult::NotEmpty; }

private:
  std::unordered_map<uint64_t, TResult> FResults;
};

using TProblemCallback = std::function<void(std::unique_ptr<TCleanerScanProduct>)>;
using TProgressCallback = std::function<void(const std::wstring&)>;
using TStopQuery = std::function<bool()>;

class TScanner {
public:
  TScanner();
  virtual ~TScanner();
  TScanner(const TScanner&) = delete;
  TScanner& operator=(const TScanner&) = delete;

  // Scans the scanner's whole area once, in the current view.
  virtual void Scan() = 0;

  TProblemCallback OnProblemFound;
  TProgressCallback OnProgress;
  TStopQuery IsStopRequested;
  // The scan manager gives all scanners of a scan the same ones.
  std::shared_ptr<TFileExistence> FileSystem = std::make_shared<TFileExistence>();
  std::shared_ptr<TReportedObjects> Reported = std::make_shared<TReportedObjects>();
  std::shared_ptr<TWalkedKeys> Walked = std::make_shared<TWalkedKeys>();

  // The file or folder the text names by a drive path, as it was tested
  // (expanded as this program expands it, without a trailing icon index or
  // switch), when it exists neither for a 32-bit nor for a 64-bit program.
  // Texts that are not drive paths (quoted command lines, bare names, URLs)
  // are never missing, but for a command line of rundll32 or regsvr32 (with
  // or without folder, quotes or ".exe"), whose module is tested too: by its
  // drive path, or a bare name in the system and Windows folders and the path.
  std::optional<std::wstring> MissingFile(std::wstring_view text) const;
  bool IsMissingFile(std::wstring_view text) const { return MissingFile(text).has_value(); }
  // Whether the text matches the path pattern: a drive letter, a colon and a
  // backslash at the start of the text or of one of its lines.
  bool IsDrivePath(std::wstring_view text) const;
  // Reports each value of the key whose name is a missing file.
  void ScanValues(TRootKey root, const std::wstring& key);
  // Walks the tree: reports value names that are missing files, and the top
  // of every empty subtree when its parent's flag says the parent is not empty.
  void ScanKeyTree(TRootKey root, const std::wstring& path, bool& parentNotEmpty);
  // Walks the tree reporting value names only.
  void ScanValuesTree(TRootKey root, const std::wstring& path);
  bool HasValues(TRootKey root, const std::wstring& key) const;

protected:
  // Walks every subkey of a Software key but those other scanners or Windows
  // own ("Classes", "Microsoft", "Wow6432Node", compared exactly); an empty
  // one directly below is always reported, but for AppDataLow and Policies
  // (any letter case), whose values alone are tested.
  void ScanSoftwareKey(TRootKey root, const std::wstring& softwareKey);
  // The server file of a registered class, as MissingFile gives it, when it
  // is gone; an unregistered class, or one without a server, has no file to miss.
  std::optional<std::wstring> MissingServer(const std::wstring& classIdentifier) const;
  // Report an object unless this scan has reported it already, with what
  // made it a finding. The key's own name is asked of the system unless the
  // caller holds it.
  void ReportKey(TRootKey root, const std::wstring& key, std::wstring reason,
                 std::optional<std::wstring> kernelName = std::nullopt);
  void ReportValue(TRootKey root, const std::wstring& key, const std::wstring& valueName, std::wstring reason,
                   std::optional<std::wstring> kernelName = std::nullopt);

private:
  // A key the walk could not open, and why: ERROR_FILE_NOT_FOUND means it is gone.
  struct TOpenedKey {
    std::optional<TRegistryKey> Key;
    LSTATUS Error = ERROR_SUCCESS;
  };
  void WalkKeyTree(TRootKey root, const std::wstring& path, const TOpenedKey& key, bool& parentNotEmpty);
  void WalkValuesTree(TRootKey root, const std::wstring& path, const TOpenedKey& key);
  void ReportMissingValueNames(TRootKey root, const std::wstring& key, const std::vector<std::wstring>& names,
                               const std::optional<std::wstring>& kernelName);
  // The scan's identity of a key: its own name, or where the system cannot
  // tell it, the name it was opened by in this view.
  std::wstring KeyIdentity(TRootKey root, const std::wstring& key, std::optional<std::wstring> kernelName) const;
  // The tested path when the expanded text names a missing one: its program,
  // or the module a host program (rundll32, regsvr32) is asked to load.
  std::optional<std::wstring> MissingExpanded(const std::wstring& expanded) const;
  std::optional<std::wstring> MissingPath(const std::wstring& expanded) const;
  std::optional<std::wstring> MissingHostedModule(const std::wstring& expanded) const;
  // Whether some part of an unquoted command line before a blank is a program.
  bool CommandLinePrefixExists(std::wstring_view path) const;

  TRegex FPathPattern;
  TRegex FArgumentPattern;
};

// Whether a file (not a folder) exists. Paths of two characters or fewer and
// paths on drive A: or B: written in capitals count as missing without a look
// at the disk; a locked file counts as existing.
bool SafeFileExists(const std::wstring& path);
// Whether a folder exists, with the same two guards.
bool SafeDirectoryExists(const std::wstring& path);
// Either of the two, with one look at the disk where that suffices.
bool SafeFileOrDirectoryExists(const std::wstring& path);
// The text expanded as this program and, on 64-bit Windows, as a program of
// the other bitness would expand it (%ProgramFiles% and %CommonProgramFiles%
// differ); one text where there is no other view or no such reference.
std::vector<std::wstring> ExpandEnvironmentInBothViews(std::wstring_view text);
// The file or folder at the path as this program sees it and, on 64-bit
// Windows, as a program of the other bitness would (System32 is redirected
// to SysWOW64 for 32-bit programs, which name the real one Sysnative).
std::vector<std::wstring> FileSystemViewsOf(const std::wstring& path);
// A shell folder (CSIDL_PROGRAMS, CSIDL_FONTS, ...) with a trailing
// backslash; just the backslash when the shell cannot supply it.
std::wstring ShellFolderWithBackslash(int csidl);

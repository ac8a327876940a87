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
// reports the key each walk visits through OnProgress, tells through
// OnNotice, in one line, an area it could not examine at all, and asks
// IsStopRequested between units of work: when that answers true it stops
// visiting and returns. All of it runs on the scan thread.
//
// An area scanner only says where to look: it builds its Scan from the walks
// and the path test below.
#include "RegularExpression.h"
#include "ScanState.h"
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
  TProgressCallback OnNotice;
  TStopQuery IsStopRequested;
  // The view of this pass, which the scan manager also sets as the flag the
  // registry layer reads by; each finding carries it.
  TRegistryView PassView = 0;
  // The scan manager gives all scanners of a scan the same ones.
  std::shared_ptr<TFileExistence> FileSystem = std::make_shared<TFileExistence>();
  std::shared_ptr<TReportedObjects> Reported = std::make_shared<TReportedObjects>();
  std::shared_ptr<TWalkedKeys> Walked = std::make_shared<TWalkedKeys>();

  // The file or folder the text names by a drive path, as it was tested
  // (expanded as this program expands it, without a trailing icon index or
  // switch, the program as the command-line reader finds it), when it
  // exists neither for a 32-bit nor for a 64-bit program. Texts that are not
  // drive paths (quoted command lines, bare names, URLs), and paths that
  // cannot be judged, are never missing; but for a host's command line
  // (rundll32, regsvr32, a script host, ...), whose file is tested too.
  std::optional<std::wstring> MissingFile(std::wstring_view text) const;
  // The file a command needs that is gone: its program, quoted or not, or
  // what its host runs. None when the command works or cannot be judged.
  std::optional<std::wstring> MissingCommandFile(std::wstring_view command) const;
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
  // or the file a host program is asked to run.
  std::optional<std::wstring> MissingExpanded(const std::wstring& expanded) const;
  std::optional<std::wstring> MissingPath(const std::wstring& expanded) const;

  TRegex FPathPattern;
  TRegex FArgumentPattern;
};

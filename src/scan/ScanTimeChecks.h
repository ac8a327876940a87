#pragma once
// The fixed checks made when the results page opens, before the area
// scanners: bent open commands of executable and script types, a tampered
// logon configuration, broken .bat/.exe registrations, services whose
// program is gone, files known malware leaves behind, and missing critical
// system programs. They run on the calling thread, in their fixed order, and
// hand each deviation over the moment it is found.
//
// Registry reads use the process's own view, whatever the scan's view flag
// says. File tests look at every view of the file system (see
// FileSystemViewsOf): on 64-bit Windows a 32-bit build must not take the
// 32-bit system folder for the real one, neither to call a file missing nor
// to overlook one.
#include "registry/Registryx86x64.h"
#include "repair/ScanProduct.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using TProblemSink = std::function<void(std::unique_ptr<TScanProduct>)>;

// Where the checks look for one predefined root: the root itself with an
// empty prefix on a real system; tests give a key of their own.
struct TRegistryPlace {
  TRootKey Root;
  std::wstring Prefix;  // empty, or ends with a backslash
  std::wstring Path(const std::wstring& key) const { return Prefix + key; }
};

struct TCheckSettings {
  TRegistryPlace ClassesRoot{TRootKey::ClassesRoot, L""};
  TRegistryPlace LocalMachine{TRootKey::LocalMachine, L""};
  std::wstring SystemFolder;         // without a trailing backslash
  std::wstring WindowsFolder;        // without a trailing backslash
  std::vector<std::wstring> Drives;  // "C:", ...
  // The running system's folders and drives.
  static TCheckSettings FromSystem();
};

// The drives from B: to Z: that answer a free-space query (with the system's
// critical-error boxes off, so an empty card reader stays silent) and are
// removable or fixed; each as its upper-case letter and a colon.
std::vector<std::wstring> CheckedDrives();

// Runs the checks in order and hands every deviation to `add`.
void RunScanTimeChecks(const TCheckSettings& settings, const TProblemSink& add);

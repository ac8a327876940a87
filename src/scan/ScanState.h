#pragma once
// What one scan keeps while its scanners run: the file system's answers, the
// objects reported and the keys walked. Shared by the scanners of a scan;
// scan-thread only.
#include "common/WinApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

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
  // Whether what lies on the drive can be judged now: a fixed or RAM drive
  // that is there. An unplugged disk, a card reader, a CD or a network drive
  // may hold the file another day. Asked once per letter and scan.
  bool CanJudgeDrive(wchar_t letter);

private:
  // The attributes of the name in its folder's list; INVALID_FILE_ATTRIBUTES
  // when it is not there. Empty when the list cannot answer for this path.
  std::optional<DWORD> ListedAttributes(const std::wstring& path);
  bool Exists(const std::wstring& path, bool directoriesCount);

  struct TFolder {
    bool Listed = false;                            // false: the folder could not be listed, ask the system directly
    std::unordered_map<std::wstring, DWORD> Names;  // upper case
  };
  std::unordered_map<std::wstring, TFolder> FFolders;  // upper-case folder path
  size_t FListedNames = 0;
  std::unordered_map<wchar_t, bool> FJudgeableDrives;  // by upper-case letter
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

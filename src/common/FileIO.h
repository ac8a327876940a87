#pragma once
// Whole-file reads and writes for the small files the program keeps.
#include "UniqueHandle.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The last part of a path: what follows its last backslash or slash.
std::wstring FileNameOf(const std::wstring& path);

// The name with " (number)" before its extension ("report (2).zip"), the
// way a second file of one name is told apart; number 1 gives the name.
std::wstring NumberedName(const std::wstring& name, unsigned number);

// The file's bytes; empty when there is no such file; raises EWin32Error
// when it exists but cannot be read.
std::optional<std::string> ReadFileIfExists(const std::wstring& path);

// Creates or replaces the file with the bytes and flushes it to the disk;
// raises EWin32Error on any failure.
void WriteFileFlushed(const std::wstring& path, std::string_view bytes);

// A file made beside a target under a name of its own (GetTempFileNameW):
// no file of the user's is touched until the finished file replaces the
// target in one step, from the same folder. Deleted unless moved over the
// target. Raises EWin32Error, naming the folder when none can be made.
class TTemporaryFile {
public:
  explicit TTemporaryFile(const std::wstring& target);
  ~TTemporaryFile();
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const std::wstring& Path() const noexcept { return FPath; }
  // Replaces the target, written through.
  void MoveOver(const std::wstring& target);

private:
  std::wstring FPath;
};

// Files of our own (the backup store's): never read or written through a
// link. A path that is a reparse point or a file with more than one name
// (a hard link) is refused on the opened handle with EUserError; where the
// platform hides a link (Wine shows a host's symbolic link as a plain
// file), the store's digests still catch a swapped file.
//
// The file's bytes; empty when there is no such file; raises EWin32Error
// when it cannot be read, and EUserError when it holds more than `limit`
// bytes.
std::optional<std::string> ReadOwnFile(const std::wstring& path, uint64_t limit = UINT64_MAX);
// Creates the file, which must not exist yet (no name that may be a link is
// written through), with the access list `security` gives (none: what the
// folder passes on), writes the bytes and flushes them; raises EWin32Error.
void WriteNewFile(const std::wstring& path, std::string_view bytes, SECURITY_ATTRIBUTES* security = nullptr);
// A file of our own written a piece at a time: whatever had the name (what
// an ended run left, a link planted there) is deleted, and the file is made
// new, open for writing and readable by others; `flags` are CreateFileW's,
// `security` as for WriteNewFile. Raises EWin32Error.
TFileHandle CreateNewFile(const std::wstring& path, unsigned long flags = 0, SECURITY_ATTRIBUTES* security = nullptr);
// Writes all the bytes at the file's position; raises EWin32Error naming
// the path.
void WriteAll(void* file, std::string_view bytes, const std::wstring& path);
// Raises EUserError when the opened file is a link, as above.
void RequireOwnFile(void* handle, const std::wstring& path);

// Deletes a folder with everything in it; what cannot be deleted stays, and a
// missing folder is no error. Links are never followed: a junction or other
// reparse point inside is removed as a link, and when the folder itself is
// one, only that link goes; what they point to stays untouched.
void DeleteFolderTree(const std::wstring& folder);

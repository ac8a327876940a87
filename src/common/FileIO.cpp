/*
 * Reads, writes and deletes the program's files through the Windows file API, raising EWin32Error
 * or EUserError when a step fails. ReadFileWith serves both readers and WriteFileWith serves both
 * whole-file writers. Only ReadOwnFile opens a reparse point itself, so RequireOwnFile can check
 * that handle. TTemporaryFile takes a fresh name in the target's folder; MoveOver then replaces
 * the target and clears the name so the destructor deletes nothing. DeleteFolderTree walks a
 * folder through DeleteFolderContents without entering links.
 */
#include "FileIO.h"

#include "Paths.h"
#include "UniqueHandle.h"
#include "Win32Error.h"

std::wstring FileNameOf(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring NumberedName(const std::wstring& name, unsigned number) {
  if (number <= 1) return name;
  const size_t dot = name.rfind(L'.');
  // A dot at the start does not begin an extension: ".profile" with 3 gives ".profile (3)", while
  // "a.b.zip" with 2 gives "a.b (2).zip" from the last dot.
  const size_t stem = dot == std::wstring::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, stem) + L" (" + std::to_wstring(number) + L")" + name.substr(stem);
}

namespace {

std::optional<std::string> ReadFileWith(const std::wstring& path, DWORD flags, uint64_t limit = UINT64_MAX) {
  // Full sharing: a reader must never stop a writer from replacing the file.
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    // A missing file or folder is an answer (none); any other failure to open raises.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw EWin32Error(error, L"CreateFileW", path);
  }
  // With FILE_FLAG_OPEN_REPARSE_POINT the handle is the link itself, not its target, so the check
  // sees what the name really is.
  if (flags & FILE_FLAG_OPEN_REPARSE_POINT) RequireOwnFile(file.Get(), path);
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.Get(), &size)) ThrowLastError(L"GetFileSizeEx", path);
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<uint64_t>(size.QuadPart) > limit)
    throw EUserError(path + L" holds " + std::to_wstring(size.QuadPart) + L" bytes, more than the " +
                     std::to_wstring(limit) + L" such a file can hold; it is not read.");
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() && !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
    ThrowLastError(L"ReadFile", path);
  // Trimmed to what the read returned, so a file that shrank after its size was taken yields only
  // the bytes it still had.
  bytes.resize(read);
  return bytes;
}

void WriteFileWith(const std::wstring& path, std::string_view bytes, DWORD disposition,
                   SECURITY_ATTRIBUTES* security = nullptr) {
  // Share mode 0 keeps every other opener out while the bytes are written and flushed.
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError(L"CreateFileW", path);
  WriteAll(file.Get(), bytes, path);
  if (!::FlushFileBuffers(file.Get())) ThrowLastError(L"FlushFileBuffers", path);
}

}  // namespace

TTemporaryFile::TTemporaryFile(const std::wstring& target) {
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* namePart = nullptr;
  // When the buffer is too small the call returns the size it needs, terminator included. For a
  // 300-character path, 260 gives 300, the buffer grows to 300, and the next call returns 299,
  // which ends the loop.
  for (;;) {
    const DWORD length = ::GetFullPathNameW(target.c_str(), static_cast<DWORD>(full.size()), full.data(), &namePart);
    if (length == 0) ThrowLastError(L"GetFullPathNameW", target);
    if (length < full.size()) break;
    full.assign(length, L'\0');
  }
  // The name part is null when the path ends in a separator.
  if (namePart == nullptr) throw EUserError(L"\"" + target + L"\" names a folder, not a file");
  const std::wstring folder(full.data(), namePart);
  wchar_t name[MAX_PATH] = {};
  // With 0 as the unique number the system creates the empty file under the new name, so it exists
  // from here on, and the destructor removes it.
  if (!::GetTempFileNameW(folder.c_str(), L"pmt", 0, name)) ThrowLastError(L"GetTempFileNameW", folder);
  FPath = name;
}

TTemporaryFile::~TTemporaryFile() {
  if (!FPath.empty()) ::DeleteFileW(FPath.c_str());
}

void TTemporaryFile::MoveOver(const std::wstring& target) {
  if (!::MoveFileExW(FPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ThrowLastError(L"MoveFileExW", target);
  // An empty path tells the destructor the file has already become the target.
  FPath.clear();
}

std::optional<std::string> ReadFileIfExists(const std::wstring& path) { return ReadFileWith(path, 0); }

void WriteFileFlushed(const std::wstring& path, std::string_view bytes) { WriteFileWith(path, bytes, CREATE_ALWAYS); }

std::optional<std::string> ReadOwnFile(const std::wstring& path, uint64_t limit) {
  return ReadFileWith(path, FILE_FLAG_OPEN_REPARSE_POINT, limit);
}

void WriteAll(void* file, std::string_view bytes, const std::wstring& path) {
  // A full disk takes what fits and reports success for it; the write of
  // the rest then fails with the system's reason.
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      ThrowLastError(L"WriteFile", path);
    // Success with nothing written would otherwise loop forever.
    if (written == 0) throw EUserError(L"Writing " + path + L" makes no progress.");
    bytes.remove_prefix(written);
  }
}

void WriteNewFile(const std::wstring& path, std::string_view bytes, SECURITY_ATTRIBUTES* security) {
  WriteFileWith(path, bytes, CREATE_NEW, security);
}

TFileHandle CreateNewFile(const std::wstring& path, unsigned long flags, SECURITY_ATTRIBUTES* security) {
  ::DeleteFileW(path.c_str());
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, security, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | flags, nullptr));
  if (!file) ThrowLastError(L"CreateFileW", path);
  return file;
}

void RequireOwnFile(void* handle, const std::wstring& path) {
  // Not GetFileInformationByHandle: it asks the volume for its serial number
  // too, which costs Wine most of a millisecond a file.
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
    ThrowLastError(L"GetFileInformationByHandleEx", path);
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
    throw EUserError(path + L" is a link to somewhere else; Pathmender does not use it.");
  FILE_STANDARD_INFO standard = {};
  if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
    ThrowLastError(L"GetFileInformationByHandleEx", path);
  // More than one link means another name shares the same data, which could change it from
  // elsewhere.
  if (standard.NumberOfLinks > 1)
    throw EUserError(path + L" has " + std::to_wstring(standard.NumberOfLinks) +
                     L" names (hard links); Pathmender does not use it.");
}

namespace {

// Links (junctions, symbolic links, other reparse points) are removed as
// links: following one would delete what it points to, anywhere on the disk.
void DeleteFolderContents(const std::wstring& base) {
  WIN32_FIND_DATAW data;
  // The base ends in a backslash, so this lists everything directly inside it.
  TFindHandle find(::FindFirstFileW((base + L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = base + name;
    const bool link = data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Only real folders are entered; RemoveDirectoryW on a linked folder removes the link alone.
      // Failures are ignored, so what cannot go stays.
      if (!link) DeleteFolderContents(path + L"\\");
      ::RemoveDirectoryW(path.c_str());
    } else {
      // On a link this would change the attributes of the file it points to.
      if (!link) ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(path.c_str());
    }
  } while (::FindNextFileW(find.Get(), &data));
}

}  // namespace

void DeleteFolderTree(const std::wstring& folder) {
  // Without its trailing backslash the name is the link's own, not its target's.
  const std::wstring path = WithoutTrailingBackslash(folder);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  // When the folder is itself a link, only RemoveDirectoryW runs, on the link.
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) DeleteFolderContents(path + L"\\");
  ::RemoveDirectoryW(path.c_str());
}

/*
 * Answers whether a path names a file or folder, after refusing any path that fails
 * IsPlausiblePath. SafeFileOrDirectoryExists makes one attribute read and falls back to
 * SafeFileExists, which falls back to a directory search when attributes are refused for a reason
 * other than absence.
 */
#include "PathExistence.h"

#include "Paths.h"
#include "UniqueHandle.h"

bool IsPlausiblePath(const std::wstring& path) { return path.size() > 2 && path[0] != L'A' && path[0] != L'B'; }

bool SafeFileExists(const std::wstring& path) {
  if (!IsPlausiblePath(path)) return false;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const DWORD error = ::GetLastError();
  // Only these errors mean absence; any other, such as a sharing violation, goes on to the search.
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
  // Locked or shared files may refuse their attributes; a directory search still sees them.
  WIN32_FIND_DATAW data;
  TFindHandle find(::FindFirstFileW(path.c_str(), &data));
  return find && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SafeFileOrDirectoryExists(const std::wstring& path) {
  if (!IsPlausiblePath(path)) return false;
  // One look answers both questions.
  if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
  return SafeFileExists(path);
}

bool SafeDirectoryExists(const std::wstring& path) { return IsPlausiblePath(path) && IsFolder(path); }

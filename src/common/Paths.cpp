/*
 * Builds and tests paths with the backslash as the only separator; JoinPath relies on
 * WithTrailingBackslash, and the two attribute tests treat any failed read as nothing there.
 */
#include "Paths.h"

#include "WinApi.h"

namespace {

bool IsDriveRoot(std::wstring_view path) { return path.size() == 3 && path[1] == L':' && path[2] == L'\\'; }

}  // namespace

std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (!path.empty() && path.back() == L'\\' && !IsDriveRoot(path)) path.pop_back();
  return path;
}

std::wstring WithTrailingBackslash(std::wstring path) {
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
  return WithTrailingBackslash(std::wstring(folder)) + std::wstring(name);
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

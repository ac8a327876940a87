#include "KnownFolders.h"

#include "Paths.h"
#include "WinApi.h"

#include <shlobj.h>

namespace {

// One more than MAX_PATH: the query's length counts no terminating null,
// its size does; a longer answer is no folder this program can use.
std::wstring Asked(UINT(WINAPI* query)(LPWSTR, UINT)) {
  wchar_t buffer[MAX_PATH + 1] = {};
  const UINT length = query(buffer, MAX_PATH + 1);
  return WithoutTrailingBackslash(std::wstring(buffer, length <= MAX_PATH ? length : 0));
}

}  // namespace

const std::wstring& WindowsFolder() {
  static const std::wstring windows = Asked(::GetSystemWindowsDirectoryW);
  return windows;
}

std::wstring SystemFolder() { return Asked(::GetSystemDirectoryW); }

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH + 1] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return WithoutTrailingBackslash(path);
}

std::wstring TemporaryFolder() {
  // GetTempPathW's answer may be MAX_PATH + 1 characters long, its backslash included.
  wchar_t path[MAX_PATH + 2] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 2, path);
  return WithoutTrailingBackslash(std::wstring(path, length <= MAX_PATH + 1 ? length : 0));
}

std::wstring ShellFolderWithBackslash(int csidl) { return ShellFolder(csidl) + L"\\"; }

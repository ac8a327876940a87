#include "Redirection.h"

#include "common/KnownFolders.h"
#include "common/Names.h"
#include "common/SystemFunction.h"
#include "common/WinApi.h"
#include "registry/Win64.h"

namespace {

// Exported by kernel32 on 64-bit Windows only, from XP x64 on.
using TWow64DisableRedirection = BOOL(WINAPI*)(PVOID*);
using TWow64RevertRedirection = BOOL(WINAPI*)(PVOID);

}  // namespace

TRedirectionOff::TRedirectionOff() {
  if (!IsWow64Result()) return;
  static const auto disable =
      SystemFunction<TWow64DisableRedirection>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  FOff = disable != nullptr && disable(&FOldValue);
}

TRedirectionOff::~TRedirectionOff() {
  static const auto revert = SystemFunction<TWow64RevertRedirection>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  if (FOff && revert != nullptr) revert(FOldValue);
}

std::wstring NativeSystemPath(const std::wstring& path) { return NativeSystemPath(path, SystemWindowsFolder()); }

std::wstring NativeSystemPath(const std::wstring& path, const std::wstring& windowsFolder) {
  std::wstring folder = windowsFolder;
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  const std::wstring alias = folder + L"\\Sysnative";
  if (folder.empty() || path.size() < alias.size() || (path.size() > alias.size() && path[alias.size()] != L'\\'))
    return path;
  if (!StartsWithName(path, alias)) return path;
  return folder + L"\\System32" + path.substr(alias.size());
}

#include "FileSystemViews.h"

#include "Registryx86x64.h"
#include "common/Environment.h"
#include "common/KnownFolders.h"
#include "common/Names.h"
#include "common/Paths.h"

#include <optional>
#include <utility>

namespace {

// The rest of the path below the folder (empty for the folder itself), when
// the path lies in it; any letter case.
std::optional<std::wstring> RestBelow(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size() || !StartsWithName(path, folder) ||
      (path.size() > folder.size() && path[folder.size()] != L'\\'))
    return std::nullopt;
  return path.substr(folder.size());
}

}  // namespace

std::vector<std::wstring> ExpandEnvironmentInBothViews(std::wstring_view text) {
  std::vector<std::wstring> expansions{ExpandEnvironment(text)};
  if (!OtherRegistryView()) return expansions;
  // What the other bitness's programs find in these two variables.
  constexpr bool is64Bit = sizeof(void*) == 8;
  const std::pair<std::wstring_view, std::wstring_view> otherNames[] = {
      {L"%ProgramFiles%", is64Bit ? L"%ProgramFiles(x86)%" : L"%ProgramW6432%"},
      {L"%CommonProgramFiles%", is64Bit ? L"%CommonProgramFiles(x86)%" : L"%CommonProgramW6432%"},
  };
  std::wstring other(text);
  bool changed = false;
  for (const auto& [name, replacement] : otherNames) {
    for (size_t at = 0; at + name.size() <= other.size();) {
      if (SameName(std::wstring_view(other).substr(at, name.size()), name)) {
        other.replace(at, name.size(), replacement);
        at += replacement.size();
        changed = true;
      } else {
        ++at;
      }
    }
  }
  if (changed) expansions.push_back(ExpandEnvironment(other));
  return expansions;
}

std::vector<std::wstring> FileSystemViewsOf(const std::wstring& path) {
  std::vector<std::wstring> views{path};
  if (!OtherRegistryView()) return views;
  const std::wstring& windows = WindowsFolder();
  if (windows.empty()) return views;
  const auto below = [&](const wchar_t* name) { return RestBelow(path, windows + L"\\" + name); };
  constexpr bool is64Bit = sizeof(void*) == 8;
  // A 64-bit program sees System32 itself; a 32-bit one SysWOW64 in its place,
  // and reaches the real System32 only through Sysnative, a name that does
  // not exist for a 64-bit program.
  if (const auto rest = below(L"System32"))
    views.push_back(windows + (is64Bit ? L"\\SysWOW64" : L"\\Sysnative") + *rest);
  else if (const auto native = below(L"Sysnative"); native && is64Bit)
    views.push_back(windows + L"\\System32" + *native);
  return views;
}

std::wstring NativeSystemPath(const std::wstring& path) { return NativeSystemPath(path, WindowsFolder()); }

std::wstring NativeSystemPath(const std::wstring& path, const std::wstring& windowsFolder) {
  const std::wstring folder = WithoutTrailingBackslash(windowsFolder);
  const auto rest = RestBelow(path, folder + L"\\Sysnative");
  return rest && !folder.empty() ? folder + L"\\System32" + *rest : path;
}

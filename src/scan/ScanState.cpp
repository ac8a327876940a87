#include "ScanState.h"

#include "common/Names.h"
#include "common/PathExistence.h"
#include "common/UniqueHandle.h"
#include "registry/FileSystemViews.h"

#include <cwctype>

namespace {

// Names the system would read otherwise than their spelling in a folder list:
// short (8.3) names, relative parts, names with trailing dots or blanks.
bool IsListableName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find(L'~') == std::wstring::npos &&
         name.back() != L'.' && name.back() != L' ';
}

}  // namespace

std::optional<DWORD> TFileExistence::ListedAttributes(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash < 2 || slash + 1 >= path.size()) return std::nullopt;
  const std::wstring folderPath = path.substr(0, slash);
  const std::wstring name = path.substr(slash + 1);
  // Forward slashes and "." parts are resolved by the system before it looks.
  if (!IsListableName(name) || path.find(L'/') != std::wstring::npos || folderPath.find(L"\\.") != std::wstring::npos)
    return std::nullopt;
  // Bounded: a registry full of distinct folders must not fill the memory.
  if (FListedNames > 500000) {
    FFolders.clear();
    FListedNames = 0;
  }
  const auto [entry, added] = FFolders.try_emplace(UpperCaseName(folderPath));
  TFolder& folder = entry->second;
  if (added) {
    WIN32_FIND_DATAW data;
    TFindHandle find(
        ::FindFirstFileExW((folderPath + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
    const DWORD error = find ? ERROR_SUCCESS : ::GetLastError();
    if (find) {
      folder.Listed = true;
      do {
        folder.Names.emplace(UpperCaseName(data.cFileName), data.dwFileAttributes);
      } while (::FindNextFileW(find.Get(), &data));
      FListedNames += folder.Names.size();
    } else {
      // A folder that is not there holds nothing; one we may not list is asked name by name.
      folder.Listed = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
    }
  }
  if (!folder.Listed) return std::nullopt;
  const auto found = folder.Names.find(UpperCaseName(name));
  return found == folder.Names.end() ? INVALID_FILE_ATTRIBUTES : found->second;
}

bool TFileExistence::Exists(const std::wstring& path, bool directoriesCount) {
  for (const auto& view : FileSystemViewsOf(path)) {
    if (!IsPlausiblePath(view)) continue;
    const auto attributes = ListedAttributes(view);
    if (!attributes) {
      if (directoriesCount ? SafeFileOrDirectoryExists(view) : SafeFileExists(view)) return true;
      continue;
    }
    if (*attributes != INVALID_FILE_ATTRIBUTES && (directoriesCount || !(*attributes & FILE_ATTRIBUTE_DIRECTORY)))
      return true;
  }
  return false;
}

bool TFileExistence::FileExists(const std::wstring& path) { return Exists(path, false); }

bool TFileExistence::FileOrDirectoryExists(const std::wstring& path) { return Exists(path, true); }

bool TFileExistence::CanJudgeDrive(wchar_t letter) {
  letter = static_cast<wchar_t>(::towupper(letter));
  if (letter < L'A' || letter > L'Z') return false;
  const auto [entry, added] = FJudgeableDrives.try_emplace(letter, false);
  if (added) {
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    const UINT type = ::GetDriveTypeW(root);
    entry->second = type == DRIVE_FIXED || type == DRIVE_RAMDISK;
  }
  return entry->second;
}

namespace {

// FNV-1a over the text's UTF-16 units, from a seed.
uint64_t HashOf(std::wstring_view text, uint64_t seed = 0) {
  uint64_t hash = 14695981039346656037ULL ^ seed;
  for (const wchar_t unit : text) {
    hash ^= static_cast<uint16_t>(unit);
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

bool TReportedObjects::FirstTime(const std::wstring& identity) { return FHashes.insert(HashOf(identity)).second; }

uint64_t TWalkedKeys::Identify(int walk, const std::wstring& kernelName) {
  return HashOf(UpperCaseName(kernelName), static_cast<uint64_t>(walk));
}

std::optional<TWalkedKeys::TResult> TWalkedKeys::Enter(uint64_t key) {
  const auto [entry, added] = FResults.try_emplace(key, TResult::Walking);
  if (added) return std::nullopt;
  return entry->second;
}

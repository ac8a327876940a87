#include "FileIO.h"

#include "UniqueHandle.h"
#include "Win32Error.h"

std::optional<std::string> ReadFileIfExists(const std::wstring& path) {
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw EWin32Error(error, L"CreateFileW", path);
  }
  LARGE_INTEGER size = {};
  if (!::GetFileSizeEx(file.Get(), &size)) throw EWin32Error(::GetLastError(), L"GetFileSizeEx", path);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!bytes.empty() && !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
    throw EWin32Error(::GetLastError(), L"ReadFile", path);
  bytes.resize(read);
  return bytes;
}

void WriteFileFlushed(const std::wstring& path, std::string_view bytes) {
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw EWin32Error(::GetLastError(), L"CreateFileW", path);
  DWORD written = 0;
  if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw EWin32Error(::GetLastError(), L"WriteFile", path);
  if (!::FlushFileBuffers(file.Get())) throw EWin32Error(::GetLastError(), L"FlushFileBuffers", path);
}

void DeleteFolderTree(const std::wstring& folder) {
  const std::wstring base = folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
  WIN32_FIND_DATAW data;
  {
    TFindHandle find(::FindFirstFileW((base + L"*").c_str(), &data));
    if (find) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          DeleteFolderTree(base + name);
        } else {
          ::SetFileAttributesW((base + name).c_str(), FILE_ATTRIBUTE_NORMAL);
          ::DeleteFileW((base + name).c_str());
        }
      } while (::FindNextFileW(find.Get(), &data));
    }
  }
  ::RemoveDirectoryW(base.c_str());
}

#include "FileIO.h"

#include "UniqueHandle.h"
#include "Win32Error.h"

void WriteFileFlushed(const std::wstring& path, std::string_view bytes) {
  TFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw EWin32Error(::GetLastError(), L"CreateFileW", path);
  DWORD written = 0;
  if (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size())
    throw EWin32Error(::GetLastError(), L"WriteFile", path);
  if (!::FlushFileBuffers(file.Get())) throw EWin32Error(::GetLastError(), L"FlushFileBuffers", path);
}

#include "Processes.h"

#include "UniqueHandle.h"
#include "Win32Error.h"

// Version 1 names the functions of psapi.dll, which every Windows has; the
// K32 names of version 2 exist only from Windows 7 on.
#define PSAPI_VERSION 1
#include <psapi.h>

namespace {

void Tell(const TProcessFailure& failed, const std::wstring& failure) {
  if (failed) failed(failure);
}

// The file of the process's first module, its program file; empty when it cannot be read.
std::wstring FirstModulePath(HANDLE process, const TProcessFailure& failed) {
  HMODULE module = nullptr;
  DWORD needed = 0;
  if (!::EnumProcessModules(process, &module, sizeof module, &needed) || module == nullptr) {
    Tell(failed, L"EnumProcessModules failed " + LastErrorText());
    return {};
  }
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameExW(process, module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size() - 1) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The program file as the system keeps it for the process; reads no memory
// of the process, so it also answers for processes of the other bitness.
std::wstring ImagePath(HANDLE process) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
      path.resize(length);
      return path;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace

// Every process ID; empty when the system does not tell.
std::optional<std::vector<DWORD>> ProcessIds(const TProcessFailure& failed) {
  std::vector<DWORD> ids(1024);
  for (;;) {
    const DWORD bytes = static_cast<DWORD>(ids.size() * sizeof(DWORD));
    DWORD used = 0;
    if (!::EnumProcesses(ids.data(), bytes, &used)) {
      Tell(failed, L"EnumProcesses failed " + LastErrorText());
      return std::nullopt;
    }
    // A full buffer may have cut the list short.
    if (used < bytes) {
      ids.resize(used / sizeof(DWORD));
      return ids;
    }
    ids.resize(ids.size() * 2);
  }
}

std::wstring ProcessProgramFile(DWORD id, const TProcessFailure& failed) {
  const TKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, id));
  if (process) {
    std::wstring path = FirstModulePath(process.Get(), failed);
    return path.empty() ? ImagePath(process.Get()) : path;
  }
  Tell(failed, L"OpenProcess failed " + LastErrorText());
  // Protected and elevated processes still give their image path with the limited right.
  const TKernelHandle limited(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  return limited ? ImagePath(limited.Get()) : std::wstring();
}

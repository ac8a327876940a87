#include "WindowsVersion.h"

#include "SystemFunction.h"

namespace {
using TRtlGetVersion = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
}

TWindowsVersion RunningWindowsVersion() {
  RTL_OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  static const auto rtlGetVersion = SystemFunction<TRtlGetVersion>(L"ntdll.dll", "RtlGetVersion");
  if (rtlGetVersion == nullptr || rtlGetVersion(&info) != 0) {
    // Only systems older than 8.1, which do not lie yet, lack it.
    info = {};
    info.dwOSVersionInfoSize = sizeof info;
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return {};
  }
  return {info.dwMajorVersion, info.dwMinorVersion, info.wProductType == VER_NT_WORKSTATION, info.dwBuildNumber,
          info.wServicePackMajor};
}

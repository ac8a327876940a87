/*
 * Reads the running version from ntdll into the fields the program compares.
 */
#include "WindowsVersion.h"

// ntdll's own answer, which no compatibility shim changes.
extern "C" LONG NTAPI RtlGetVersion(RTL_OSVERSIONINFOEXW* information);

TWindowsVersion RunningWindowsVersion() {
  RTL_OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  // On failure all fields keep their defaults: 0.0, workstation.
  if (::RtlGetVersion(&info) != 0) return {};
  return {info.dwMajorVersion, info.dwMinorVersion, info.wProductType == VER_NT_WORKSTATION, info.dwBuildNumber,
          info.wServicePackMajor};
}

#pragma once
// The Windows that really runs, as the kernel tells it.
#include "WinApi.h"

struct TWindowsVersion {
  DWORD Major = 0;
  DWORD Minor = 0;
  // A client edition; false on the server ones.
  bool Workstation = true;
  DWORD Build = 0;
  WORD ServicePackMajor = 0;
};

// From RtlGetVersion: GetVersionEx reports 6.2 to every program whose
// manifest does not name the newer systems.
TWindowsVersion RunningWindowsVersion();

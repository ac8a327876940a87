// A library for the sleeper to load, so that tests have a process that uses
// a file without running from it.
#include "common/WinApi.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

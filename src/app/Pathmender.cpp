// Start-up: the WOW64 answer, the installation folder, the log switch, what
// a killed run left behind, then the window and its message loop.
#include "core/Logger.h"
#include "MainFormUnit.h"
#include "ModalDialog.h"
#include "common/Win32Error.h"
#include "common/Thread.h"
#include "registry/Win64.h"
#include "repair/BackupsManagerUnit.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
  try {
    IsWow64Result();
    GetInstallFolder();
    InitLog(L"-debug");
    RecoverInterruptedRun(GetInstallFolder());
    TMainForm form(instance);
    form.Show(showCommand);
    RunMessageLoop();
    // A scan still running must not wait on a window that is gone.
    AbandonSynchronousCalls();
    WaitForAllThreads(5000);
  } catch (...) {
    ShowMessage(nullptr, ErrorText(std::current_exception()), MB_OK | MB_ICONERROR);
    return 1;
  }
  return 0;
}

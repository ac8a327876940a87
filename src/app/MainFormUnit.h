#pragma once
// The program's one window: fixed size, centred, white, titled "Pathmender".
#include "common/WinApi.h"

class TMainForm {
public:
  explicit TMainForm(HINSTANCE instance);
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;
  ~TMainForm();

  HWND Handle() const noexcept { return FWindow; }
  void Show(int showCommand);

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  HWND FWindow = nullptr;
};

// Runs the message loop until the application is told to terminate.
int RunMessageLoop();

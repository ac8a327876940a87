#include "MainFormUnit.h"

#include "LanguageManager.h"
#include "Logger.h"
#include "common/Win32Error.h"

namespace {

constexpr wchar_t WindowClassName[] = L"TMainForm";
constexpr int ClientWidth = 536;
constexpr int ClientHeight = 374;
// Fixed single border with the system menu and minimise, no maximise.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = WindowClassName;
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    throw EWin32Error(::GetLastError(), L"RegisterClassExW", WindowClassName);
}

}  // namespace

TMainForm::TMainForm(HINSTANCE instance) {
  RegisterWindowClass(instance, &TMainForm::WindowProc);
  RECT frame = {0, 0, ClientWidth, ClientHeight};
  ::AdjustWindowRectEx(&frame, WindowStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  RECT desktop = {};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
  const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;
  FWindow = ::CreateWindowExW(0, WindowClassName, L"Pathmender", WindowStyle, left, top, width, height, nullptr, nullptr,
                              instance, this);
  if (FWindow == nullptr) throw EWin32Error(::GetLastError(), L"CreateWindowExW", WindowClassName);
  // Language files are registered, but the built-in language stays in effect.
  LangManager().ScanForLanguageFiles(GetInstallFolder(), L"*.lng", false);
  LangManager().SelectLanguage(TLanguageManager::DefaultLanguage);
}

TMainForm::~TMainForm() {
  if (FWindow != nullptr) ::DestroyWindow(FWindow);
}

void TMainForm::Show(int showCommand) {
  ::ShowWindow(FWindow, showCommand);
  ::UpdateWindow(FWindow);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->FWindow = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return form ? form->HandleMessage(message, wParam, lParam) : ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      ::SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
      FWindow = nullptr;
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(FWindow, message, wParam, lParam);
  }
}

int RunMessageLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}

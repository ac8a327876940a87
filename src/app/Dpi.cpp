/*
 * Turns the 96-DPI layout into pixels at a window's own DPI and sizes windows and fonts to match.
 * Functions of user32 that newer Windows offers are looked up at run time. Where they are missing,
 * each function falls back to the screen's DPI, read from the screen's device context, which is
 * one DPI for the whole system.
 */
#include "Dpi.h"

#include "common/SystemFunction.h"
#include "common/Win32Error.h"

#include <cwchar>

namespace {

// A function of user32 that Windows before 10 lacks: null there.
template <typename TFunction>
TFunction UserFunction(const char* name) {
  return SystemFunction<TFunction>(L"user32.dll", name);
}

int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  // With no screen DC, or a non-positive reading, the layout's 96 stands in.
  const int dpi = screen == nullptr ? LayoutDpi : ::GetDeviceCaps(screen, LOGPIXELSY);
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : LayoutDpi;
}

}  // namespace

int WindowDpi(HWND window) {
  // Looked up once per process; null where user32 lacks the function.
  static const auto dpiForWindow = UserFunction<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  // A null window also takes the screen's DPI, since GetDpiForWindow is given no window.
  const UINT dpi = dpiForWindow != nullptr && window != nullptr ? dpiForWindow(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : ScreenDpi();
}

RECT ScaledRect(int left, int top, int width, int height, int dpi) {
  // Two controls at 0-5 and 5-10 at 144 DPI get edges 0, 8 and 15, so they still touch. Scaling a
  // width on its own would put the second at 8 to 16.
  return {Scaled(left, dpi), Scaled(top, dpi), Scaled(left + width, dpi), Scaled(top + height, dpi)};
}

int SystemMetricAt(int index, int dpi) {
  static const auto metricForDpi = UserFunction<int(WINAPI*)(int, UINT)>("GetSystemMetricsForDpi");
  if (metricForDpi != nullptr) return metricForDpi(index, static_cast<UINT>(dpi));
  // The older metric is for the screen's DPI. It is rescaled proportionally, so 32 at 96 becomes
  // 40 at 120.
  return ::MulDiv(::GetSystemMetrics(index), dpi, ScreenDpi());
}

TGdiObject LayoutFont(const wchar_t* face, int points, int dpi, bool underline) {
  constexpr int pointsPerInch = 72;
  LOGFONTW font = {};
  // A negative height asks for the character height. 8 points at 96 DPI is MulDiv(8, 96, 72) = 11.
  font.lfHeight = -::MulDiv(points, dpi, pointsPerInch);
  font.lfUnderline = underline ? TRUE : FALSE;
  font.lfCharSet = DEFAULT_CHARSET;
  // The zeroed struct keeps the last of the LF_FACESIZE characters a terminator, even for a longer
  // face name.
  wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  TGdiObject created(::CreateFontIndirectW(&font));
  if (!created) ThrowLastError(L"CreateFontIndirectW", face);
  return created;
}

void SizeClientArea(HWND window, int width, int height) {
  // The frame is measured rather than computed: its edges and caption
  // follow the window's DPI, which the system applies as it moves it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    RECT outer = {}, client = {};
    ::GetWindowRect(window, &outer);
    ::GetClientRect(window, &client);
    const int wider = width - client.right, taller = height - client.bottom;
    if (wider == 0 && taller == 0) return;
    ::SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + wider, outer.bottom - outer.top + taller,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void KeepDialogDpiChangeOurs(HWND dialog) {
  static const auto setBehavior = UserFunction<BOOL(WINAPI*)(HWND, int, int)>("SetDialogDpiChangeBehavior");
  constexpr int disableAll = 1;  // DDC_DISABLE_ALL
  // Disables all of the behaviors: the first is the mask, the second the values.
  if (setBehavior != nullptr) setBehavior(dialog, disableAll, disableAll);
}

#pragma once
// The wizard's layouts are drawn for 96 dots per inch. The program is per-monitor
// DPI aware (its manifest), so that Windows does not stretch it into a blur: each
// window places its controls, fonts and pictures at its own DPI, and again
// when it moves to a screen of another (WM_DPICHANGED).
#include "common/UniqueHandle.h"
#include "common/WinApi.h"

constexpr int LayoutDpi = USER_DEFAULT_SCREEN_DPI;

// The window's DPI: its screen's where the system tells (Windows 10 1607 and
// later), the system's before.
int WindowDpi(HWND window);

// A length of the layout at the DPI.
inline int Scaled(int length, int dpi) { return ::MulDiv(length, dpi, LayoutDpi); }
// A place of the layout at the DPI, scaled by its edges: controls that touch
// or stand apart at 96 DPI still do.
RECT ScaledRect(int left, int top, int width, int height, int dpi);

// A system metric (SM_CXICON, ...) at the DPI.
int SystemMetricAt(int index, int dpi);

// A font of the layout by its size in points, as Windows scales its own:
// 8 points are 11 pixels high at 96 DPI, 13 at 120, 16 at 144, 21 at 192.
TGdiObject LayoutFont(const wchar_t* face, int points, int dpi, bool underline = false);

// Sizes the window so that its client area is width x height; its top left
// corner stays.
void SizeClientArea(HWND window, int width, int height);

// A dialog's controls are placed by our own WM_DPICHANGED: the system's own
// rescaling of dialogs (Windows 10 1703 and later) is switched off so that
// the two do not fight.
void KeepDialogDpiChangeOurs(HWND dialog);

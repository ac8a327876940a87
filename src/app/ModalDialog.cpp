/*
 * Runs modal dialogs built from a TDialogLayout rather than a resource template. ShowModal gives
 * the system an empty in-memory template, DialogProc links the dialog window to its TModalDialog
 * through DWLP_USER, and HandleMessage sizes, centres and fills the dialog at WM_INITDIALOG before
 * calling the subclass's Initialize. Layout sizes are scaled to the dialog's DPI, and
 * WM_GETMINMAXINFO and WM_DPICHANGED keep the client area at least the layout's size and the frame
 * inside its monitor's work area. A resizable dialog's outer size is kept per caption in a
 * process-wide map and reused the next time it opens.
 */
#include "ModalDialog.h"

#include "Dpi.h"
#include "core/LanguageManager.h"
#include "core/Logger.h"
#include "common/Names.h"
#include "common/Win32Error.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

DWORD StyleOf(const TDialogLayout& layout) { return DialogStyle | (layout.Resizable ? WS_THICKFRAME : 0); }

// The outer size a resizable dialog had when it was last closed, at 96 DPI,
// by its caption.
std::map<TTextId, SIZE>& SessionSizes() {
  // One map for the whole process, made on first use, so a size outlives the dialog object and is
  // found again by the caption alone.
  static std::map<TTextId, SIZE> sizes;
  return sizes;
}

// The work area of the monitor that holds most of the rectangle.
RECT WorkAreaAround(const RECT& area) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  // If the monitor cannot be queried, the primary monitor's work area from SystemParametersInfoW
  // is used instead.
  if (!::GetMonitorInfoW(::MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor))
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
  return monitor.rcWork;
}

// No larger than the work area, and moved into it.
RECT FittedInto(const RECT& work, int left, int top, int width, int height) {
  width = std::min<int>(width, work.right - work.left);
  height = std::min<int>(height, work.bottom - work.top);
  // Width and height are shrunk first so that work.right - width never falls below work.left, as
  // std::clamp requires; with a work area of 0..1920 and width 800, a left of 1500 becomes 1120.
  left = std::clamp<int>(left, work.left, work.right - width);
  top = std::clamp<int>(top, work.top, work.bottom - height);
  return {left, top, left + width, top + height};
}

}  // namespace

bool IsEditControl(HWND control) {
  wchar_t name[8] = {};
  return control != nullptr && ::GetClassNameW(control, name, 8) > 0 && SameName(name, L"Edit");
}

int ShowMessage(HWND owner, const std::wstring& text, UINT style) {
  return ::MessageBoxW(owner, text.c_str(), LangManager().Text(TTextId::ProgramName).c_str(), style);
}

void ShowErrorBox(HWND owner, const std::exception_ptr& error) {
  const std::wstring text = ErrorText(error);
  WriteLog(text);
  ShowMessage(owner, text, MB_OK | MB_ICONERROR);
}

INT_PTR TModalDialog::ShowModal(HWND owner) {
  // A template without controls: they are made from the rows, in pixels.
  // Style, extended style, control count, place, size; then no menu, the
  // system's dialog class and an empty title.
  std::vector<WORD> dialogTemplate(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* frame = reinterpret_cast<DLGTEMPLATE*>(dialogTemplate.data());
  frame->style = StyleOf(FLayout);
  // this arrives as the lParam of WM_INITDIALOG; the call returns -1 on failure, otherwise the
  // value passed to End.
  const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), frame, owner, &TModalDialog::DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
  if (result == -1) ThrowLastError(L"DialogBoxIndirectParamW", TextName(FLayout.Caption));
  return result;
}

void TModalDialog::PlaceControls(int width, int height) const {
  const SIZE layout = LayoutSize();
  // The host gets the space beyond the layout's scaled size; a 400-pixel layout shown at 144 DPI
  // is 600 pixels, so a 700-pixel client leaves 100 for anchored controls.
  FHost.Place(FDpi, width - layout.cx, height - layout.cy);
}

SIZE TModalDialog::LayoutSize() const {
  return {Scaled(FLayout.ClientWidth, FDpi), Scaled(FLayout.ClientHeight, FDpi)};
}

SIZE TModalDialog::OuterSize() const {
  RECT outer = {};
  ::GetWindowRect(FDialog, &outer);
  return {outer.right - outer.left, outer.bottom - outer.top};
}

SIZE TModalDialog::LeastOuterSize() const {
  const SIZE outer = OuterSize(), layout = LayoutSize();
  RECT client = {}, frame = {};
  ::GetClientRect(FDialog, &client);
  ::GetWindowRect(FDialog, &frame);
  // A screen too small for the layout gets what it holds.
  const RECT work = WorkAreaAround(frame);
  // Outer minus client is the frame's thickness. With outer 616x439 and client 600x400 the frame
  // is 16x39, so a 600x400 layout needs at least 616x439, capped by the work area.
  return {std::min<int>(outer.cx - client.right + layout.cx, work.right - work.left),
          std::min<int>(outer.cy - client.bottom + layout.cy, work.bottom - work.top)};
}

void TModalDialog::KeepOnScreen() {
  RECT frame = {};
  ::GetWindowRect(FDialog, &frame);
  const RECT fitted =
      FittedInto(WorkAreaAround(frame), frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top);
  if (!::EqualRect(&fitted, &frame))
    ::SetWindowPos(FDialog, nullptr, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void TModalDialog::ChangeDpi(int dpi, const RECT& suggested) {
  const int old = FDpi;
  FDpi = dpi;
  FHost.ApplyFonts(FDpi);
  // Only report lists have columns; each width is scaled by new over old DPI, so 100 pixels at 96
  // DPI become 150 at 144.
  for (const TControlRow& row : FLayout.Rows) {
    if (row.Kind != TControlKind::ReportList) continue;
    const HWND list = Control(row.Id);
    const int columns = Header_GetItemCount(ListView_GetHeader(list));
    for (int column = 0; column < columns; ++column)
      ListView_SetColumnWidth(list, column, ::MulDiv(ListView_GetColumnWidth(list, column), FDpi, old));
  }
  // The system's suggestion keeps a larger size the user chose; the layout's
  // size at the new DPI is the least.
  ::SetWindowPos(FDialog, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client = {};
  ::GetClientRect(FDialog, &client);
  const SIZE layout = LayoutSize();
  // A fixed-size dialog is set to exactly the layout's size, dropping the suggested size.
  SizeClientArea(FDialog, FLayout.Resizable ? std::max<int>(client.right, layout.cx) : layout.cx,
                 FLayout.Resizable ? std::max<int>(client.bottom, layout.cy) : layout.cy);
  KeepOnScreen();
  ::GetClientRect(FDialog, &client);
  PlaceControls(client.right, client.bottom);
  ::RedrawWindow(FDialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

INT_PTR CALLBACK TModalDialog::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<TModalDialog*>(lParam);
    // Messages that come before WM_INITDIALOG find no pointer yet and get the default handling
    // below.
    self->FDialog = dialog;
    ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  }
  auto* self = reinterpret_cast<TModalDialog*>(::GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) return FALSE;
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (...) {
    // As in the wizard's window: the error ends here, told, and the dialog goes on.
    ShowErrorBox(dialog, std::current_exception());
    // TRUE marks the message as handled, so the dialog manager adds no handling of its own after
    // the error.
    return TRUE;
  }
}

INT_PTR TModalDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowTextW(FDialog, LangManager().Text(FLayout.Caption).c_str());
      // The DPI is read before any sizing, since every scaled size below depends on it.
      FDpi = WindowDpi(FDialog);
      KeepDialogDpiChangeOurs(FDialog);
      const SIZE layout = LayoutSize();
      SizeClientArea(FDialog, layout.cx, layout.cy);
      // Taken right after the client is set to the layout's size, so this is the least outer size
      // at this DPI.
      const SIZE least = OuterSize();
      // Centred on its owner, or on the screen's work area without one.
      RECT around = {};
      const HWND owner = ::GetWindow(FDialog, GW_OWNER);
      if (owner == nullptr || !::IsWindowVisible(owner) || !::GetWindowRect(owner, &around))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
      int width = least.cx, height = least.cy;
      // A remembered size is stored unscaled and only ever enlarges the dialog; both assignments
      // are joined by a comma into one statement, so the if guards both.
      if (const auto kept = SessionSizes().find(FLayout.Caption); FLayout.Resizable && kept != SessionSizes().end())
        width = std::max(width, Scaled(kept->second.cx, FDpi)),
        height = std::max(height, Scaled(kept->second.cy, FDpi));
      ::SetWindowPos(FDialog, nullptr, around.left + (around.right - around.left - width) / 2,
                     around.top + (around.bottom - around.top - height) / 2, width, height, SWP_NOZORDER);
      // Centring over an owner near a screen edge can push the dialog partly off screen.
      KeepOnScreen();
      // Controls are created after the window has its size, then placed in the client area that
      // results.
      FHost.Create(FDialog, FLayout.Rows);
      FHost.ApplyFonts(FDpi);
      RECT client = {};
      ::GetClientRect(FDialog, &client);
      PlaceControls(client.right, client.bottom);
      Initialize();
      // The first control has the keyboard, a text shown from its start with nothing selected.
      if (const HWND first = ::GetNextDlgTabItem(FDialog, nullptr, FALSE)) {
        ::SetFocus(first);
        if (IsEditControl(first)) {
          ::SendMessageW(first, EM_SETSEL, 0, 0);
          ::SendMessageW(first, EM_SCROLLCARET, 0, 0);
        }
      }
      // FALSE because focus was already set here; TRUE would let the system move focus to the
      // control in wParam.
      return FALSE;
    }
    case WM_SIZE:
      // A minimized window reports a client size of 0x0, and placing controls by that would give
      // them negative room.
      if (wParam != SIZE_MINIMIZED) PlaceControls(LOWORD(lParam), HIWORD(lParam));
      return TRUE;
    case WM_GETMINMAXINFO: {
      // Never smaller than its layout at its DPI: every text keeps its room.
      const SIZE least = LeastOuterSize();
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {least.cx, least.cy};
      return TRUE;
    }
    case WM_DESTROY:
      if (FLayout.Resizable) {
        const SIZE outer = OuterSize();
        // Stored at LayoutDpi, so the next opening can scale it to any DPI: 900 pixels at 144 DPI
        // become 600 when LayoutDpi is 96.
        SessionSizes()[FLayout.Caption] = {::MulDiv(outer.cx, LayoutDpi, FDpi), ::MulDiv(outer.cy, LayoutDpi, FDpi)};
      }
      return FALSE;
    case WM_DPICHANGED: ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return TRUE;
    case WM_COMMAND:
      // Only button clicks reach Command; other notifications, such as an edit field's changes,
      // get default handling.
      if (HIWORD(wParam) == BN_CLICKED) {
        Command(LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      ::SetWindowLongPtrW(FDialog, DWLP_MSGRESULT, Notify(*reinterpret_cast<NMHDR*>(lParam)));
      return TRUE;
    default: return FALSE;
  }
}

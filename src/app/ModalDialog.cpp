#include "ModalDialog.h"

#include "Dpi.h"
#include "core/LanguageManager.h"
#include "core/Logger.h"
#include "common/Win32Error.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The wizard's font.
TGdiObject DialogFont(int dpi) { return LayoutFont(L"Tahoma", 8, dpi); }

DWORD StyleOf(const TDialogLayout& layout) { return DialogStyle | (layout.Resizable ? WS_THICKFRAME : 0); }

// The outer size a resizable dialog had when it was last closed, at 96 DPI,
// by its caption's text constant.
std::map<std::wstring, SIZE>& SessionSizes() {
  static std::map<std::wstring, SIZE> sizes;
  return sizes;
}

// The work area of the monitor that holds most of the rectangle.
RECT WorkAreaAround(const RECT& area) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  if (!::GetMonitorInfoW(::MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor))
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &monitor.rcWork, 0);
  return monitor.rcWork;
}

// No larger than the work area, and moved into it.
RECT FittedInto(const RECT& work, int left, int top, int width, int height) {
  width = std::min<int>(width, work.right - work.left);
  height = std::min<int>(height, work.bottom - work.top);
  left = std::clamp<int>(left, work.left, work.right - width);
  top = std::clamp<int>(top, work.top, work.bottom - height);
  return {left, top, left + width, top + height};
}

}  // namespace

bool IsEditControl(HWND control) {
  wchar_t name[8] = {};
  return control != nullptr && ::GetClassNameW(control, name, 8) > 0 && _wcsicmp(name, L"Edit") == 0;
}

void ShowErrorBox(HWND owner, const std::exception_ptr& error) {
  const std::wstring text = ErrorText(error);
  WriteLog(text);
  ::MessageBoxW(owner, text.c_str(), L"Pathmender", MB_OK | MB_ICONERROR);
}

HWND TModalDialog::Control(int id) const {
  const auto found = FControls.find(id);
  return found == FControls.end() ? nullptr : found->second;
}

INT_PTR TModalDialog::ShowModal(HWND owner) {
  // A template without controls: they are made from the rows, in pixels.
  // Style, extended style, control count, place, size; then no menu, the
  // system's dialog class and an empty title.
  std::vector<WORD> dialogTemplate(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* frame = reinterpret_cast<DLGTEMPLATE*>(dialogTemplate.data());
  frame->style = StyleOf(FLayout);
  const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), frame, owner, &TModalDialog::DialogProc,
                                                   reinterpret_cast<LPARAM>(this));
  if (result == -1) throw EWin32Error(::GetLastError(), L"DialogBoxIndirectParamW", FLayout.CaptionName);
  return result;
}

void TModalDialog::CreateControls() {
  // A second run of the same dialog makes its controls anew.
  FControls.clear();
  FFont = DialogFont(FDpi);
  for (const TDialogRow& row : FLayout.Rows) {
    const wchar_t* windowClass = L"BUTTON";
    DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    DWORD exStyle = 0;
    switch (row.Kind) {
      case TDialogControlKind::Text:
        windowClass = L"STATIC";
        style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
        break;
      case TDialogControlKind::CheckList:
        windowClass = WC_LISTVIEWW;
        style |= LVS_REPORT | LVS_SHOWSELALWAYS;
        exStyle = WS_EX_CLIENTEDGE;
        break;
      case TDialogControlKind::Button: style |= BS_PUSHBUTTON; break;
      case TDialogControlKind::DefaultButton: style |= BS_DEFPUSHBUTTON; break;
      case TDialogControlKind::ReadOnlyText:
        windowClass = L"EDIT";
        style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
        break;
    }
    const std::wstring text = row.TextName ? LangManager().Constant(row.TextName) : std::wstring();
    // Placed by PlaceControls.
    HWND control =
        ::CreateWindowExW(exStyle, windowClass, text.c_str(), style, 0, 0, 0, 0, FDialog,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.Id)), ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) throw EWin32Error(::GetLastError(), L"CreateWindowExW", text);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FFont.Get()), FALSE);
    // No limit of the edit's own: a report runs to megabytes.
    if (row.Kind == TDialogControlKind::ReadOnlyText) ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0);
    if (row.Kind == TDialogControlKind::CheckList)
      ListView_SetExtendedListViewStyle(control, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    // Made after the dialog, the button is unknown to the dialog manager until told: Enter presses it.
    if (row.Kind == TDialogControlKind::DefaultButton) ::SendMessageW(FDialog, DM_SETDEFID, row.Id, 0);
    FControls.emplace(row.Id, control);
  }
}

void TModalDialog::PlaceControls(int width, int height) const {
  const SIZE layout = LayoutSize();
  const int wider = width - layout.cx, taller = height - layout.cy;
  // Along one axis: kept to both edges it grows, to the far edge alone it moves.
  const auto along = [](unsigned anchors, unsigned nearEdge, unsigned farEdge, int start, int length, int grown) {
    if ((anchors & farEdge) == 0) return std::pair{start, length};
    return (anchors & nearEdge) != 0 ? std::pair{start, length + grown} : std::pair{start + grown, length};
  };
  for (const TDialogRow& row : FLayout.Rows) {
    const RECT place = ScaledRect(row.Left, row.Top, row.Width, row.Height, FDpi);
    const auto [left, w] = along(row.Anchors, AnchorLeft, AnchorRight, place.left, place.right - place.left, wider);
    const auto [top, h] = along(row.Anchors, AnchorTop, AnchorBottom, place.top, place.bottom - place.top, taller);
    if (const HWND control = Control(row.Id)) ::MoveWindow(control, left, top, w, h, TRUE);
  }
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
  // The new font is shown before the old one is freed.
  TGdiObject font = DialogFont(FDpi);
  for (const auto& [id, control] : FControls)
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), FALSE);
  FFont = std::move(font);
  for (const TDialogRow& row : FLayout.Rows) {
    if (row.Kind != TDialogControlKind::CheckList) continue;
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
    return TRUE;
  }
}

INT_PTR TModalDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowTextW(FDialog, LangManager().Constant(FLayout.CaptionName).c_str());
      FDpi = WindowDpi(FDialog);
      KeepDialogDpiChangeOurs(FDialog);
      const SIZE layout = LayoutSize();
      SizeClientArea(FDialog, layout.cx, layout.cy);
      const SIZE least = OuterSize();
      // Centred on its owner, or on the screen's work area without one.
      RECT around = {};
      const HWND owner = ::GetWindow(FDialog, GW_OWNER);
      if (owner == nullptr || !::IsWindowVisible(owner) || !::GetWindowRect(owner, &around))
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
      int width = least.cx, height = least.cy;
      if (const auto kept = SessionSizes().find(FLayout.CaptionName); FLayout.Resizable && kept != SessionSizes().end())
        width = std::max(width, Scaled(kept->second.cx, FDpi)),
        height = std::max(height, Scaled(kept->second.cy, FDpi));
      ::SetWindowPos(FDialog, nullptr, around.left + (around.right - around.left - width) / 2,
                     around.top + (around.bottom - around.top - height) / 2, width, height, SWP_NOZORDER);
      KeepOnScreen();
      CreateControls();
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
      return FALSE;
    }
    case WM_SIZE:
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
        SessionSizes()[FLayout.CaptionName] = {::MulDiv(outer.cx, LayoutDpi, FDpi),
                                               ::MulDiv(outer.cy, LayoutDpi, FDpi)};
      }
      return FALSE;
    case WM_DPICHANGED: ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return TRUE;
    case WM_COMMAND:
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

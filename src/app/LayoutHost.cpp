#include "LayoutHost.h"

#include "Dpi.h"
#include "common/Win32Error.h"

#include <commctrl.h>

#include <utility>

namespace {

struct TWindowClass {
  const wchar_t* Name;
  DWORD Style;
  DWORD ExStyle;
};

// Every control but a radio after the first of its page starts a group, so
// that the arrow keys move only among a page's radio buttons. A control on
// no page is always shown.
TWindowClass ClassFor(const TControlRow& row, bool firstRadioOfPage) {
  const DWORD child = WS_CHILD | (row.Kind != TControlKind::Radio || firstRadioOfPage ? WS_GROUP : 0) |
                      (row.Page == TPage::None ? WS_VISIBLE : 0);
  // An "&" in the table marks the access key; any other text (an address, a
  // folder written there later) is shown as it is.
  const DWORD prefix = RowText(row).find(L'&') != std::wstring::npos ? 0 : SS_NOPREFIX;
  const DWORD list = WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
  switch (row.Kind) {
    case TControlKind::Label: return {L"STATIC", child | SS_LEFT | prefix, 0};
    case TControlKind::WrappedLabel: return {L"STATIC", child | SS_LEFT | prefix, 0};
    case TControlKind::Link: return {L"STATIC", child | WS_TABSTOP | SS_LEFT | SS_NOTIFY | prefix, 0};
    case TControlKind::Radio:
      // One tab stop a group, on the chosen button.
      return {L"BUTTON", child | BS_AUTORADIOBUTTON | BS_MULTILINE | BS_TOP | (row.Checked ? WS_TABSTOP : 0), 0};
    case TControlKind::Memo:
      return {L"EDIT", child | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
              WS_EX_CLIENTEDGE};
    case TControlKind::Edit: return {L"EDIT", child | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case TControlKind::LogMemo: return {L"EDIT", child | WS_VSCROLL | ES_MULTILINE | ES_READONLY, WS_EX_CLIENTEDGE};
    case TControlKind::ReadOnlyText:
      return {
          L"EDIT",
          child | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
          WS_EX_CLIENTEDGE};
    case TControlKind::CheckList:
      return {WC_LISTVIEWW, child | list | LVS_NOCOLUMNHEADER | LVS_SINGLESEL, WS_EX_CLIENTEDGE};
    case TControlKind::ReportList: return {WC_LISTVIEWW, child | list, WS_EX_CLIENTEDGE};
    case TControlKind::FileList:
      return {L"LISTBOX", child | WS_TABSTOP | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT, WS_EX_CLIENTEDGE};
    case TControlKind::ProgressBar: return {PROGRESS_CLASSW, child, 0};
    case TControlKind::Button: return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case TControlKind::DefaultButton: return {L"BUTTON", child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0};
    case TControlKind::Panel: return {L"STATIC", child, WS_EX_STATICEDGE};
    case TControlKind::Banner: return {L"STATIC", child | SS_BITMAP, 0};
  }
  return {L"STATIC", child, 0};
}

// A multi-line edit asks for every key in a dialog; this one leaves Tab and
// Esc to the window, so that they move on and ask before closing, and
// keeps Enter for its new lines. (Left to itself it closes the window on Esc.)
LRESULT CALLBACK MemoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_GETDLGCODE && lParam != 0) {
    const MSG& asked = *reinterpret_cast<const MSG*>(lParam);
    const bool key = asked.message == WM_KEYDOWN || asked.message == WM_CHAR;
    if (key && (asked.wParam == VK_TAB || asked.wParam == VK_ESCAPE))
      result &= ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE | DLGC_WANTTAB);
  }
  return result;
}

// A link takes the focus by Tab like a button, shows it, and opens on
// Enter or Space as on a click. To the dialog manager it is a button, so
// that its access key clicks it rather than moving the focus on as a
// label's does.
LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  const auto opens = [](WPARAM key) { return key == VK_RETURN || key == VK_SPACE; };
  const auto click = [window] {
    ::SendMessageW(::GetParent(window), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(window), STN_CLICKED),
                   reinterpret_cast<LPARAM>(window));
  };
  switch (message) {
    case WM_GETDLGCODE:
      if (lParam == 0) return DLGC_BUTTON;
      if (const MSG& asked = *reinterpret_cast<const MSG*>(lParam); asked.message == WM_KEYDOWN && opens(asked.wParam))
        return DLGC_WANTMESSAGE;
      break;
    case BM_CLICK: click(); return 0;
    case WM_KEYDOWN:
      if (opens(wParam)) {
        click();
        return 0;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: ::InvalidateRect(window, nullptr, TRUE); break;
    case WM_PAINT: {
      const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
      if (::GetFocus() == window) {
        RECT area = {};
        ::GetClientRect(window, &area);
        const HDC dc = ::GetDC(window);
        ::DrawFocusRect(dc, &area);
        ::ReleaseDC(window, dc);
      }
      return result;
    }
    default: break;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

// The size of a one-line text in the control's font.
SIZE TextSize(HWND control, const std::wstring& text) {
  SIZE size = {};
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return size;
}

}  // namespace

std::wstring RowText(const TControlRow& row) {
  return row.Address != nullptr ? row.Address : LangManager().Text(row.Text);
}

void TLayoutHost::Create(HWND window, std::span<const TControlRow> rows, POINT pageOrigin) {
  FWindow = window;
  FRows = rows;
  FPageOrigin = pageOrigin;
  // A second run of the same dialog makes its controls anew.
  FControls.clear();
  TPage radioGroupPage = TPage::None;
  for (const TControlRow& row : FRows) {
    const bool firstRadio = row.Kind == TControlKind::Radio && radioGroupPage != row.Page;
    if (row.Kind == TControlKind::Radio) radioGroupPage = row.Page;
    const TWindowClass windowClass = ClassFor(row, firstRadio);
    const std::wstring text = RowText(row);
    // Placed, and given their fonts, at the window's DPI by Place and ApplyFonts.
    HWND control =
        ::CreateWindowExW(windowClass.ExStyle, windowClass.Name, text.c_str(), windowClass.Style, 0, 0, 0, 0, FWindow,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.Id)), ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) ThrowLastError(L"CreateWindowExW", text);
    FControls.emplace(row.Id, control);
    switch (row.Kind) {
      case TControlKind::Radio:
        if (row.Checked) ::SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
        break;
      case TControlKind::CheckList: {
        ListView_SetExtendedListViewStyle(control, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
        LVCOLUMNW column = {};
        column.mask = LVCF_WIDTH;
        ListView_InsertColumn(control, 0, &column);
        break;
      }
      case TControlKind::ReportList:
        ListView_SetExtendedListViewStyle(control, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
        break;
      // No limit of the edit's own: a report runs to megabytes.
      case TControlKind::ReadOnlyText: ::SendMessageW(control, EM_SETLIMITTEXT, 0, 0); break;
      case TControlKind::ProgressBar: ::SendMessageW(control, PBM_SETRANGE32, 0, 100); break;
      case TControlKind::Memo: ::SetWindowSubclass(control, MemoProc, 0, 0); break;
      case TControlKind::Link: ::SetWindowSubclass(control, LinkProc, 0, 0); break;
      // Made after the window, the button is unknown to the dialog manager until told: Enter presses it.
      case TControlKind::DefaultButton: ::SendMessageW(FWindow, DM_SETDEFID, row.Id, 0); break;
      default: break;
    }
  }
}

HWND TLayoutHost::Control(int id) const {
  const auto found = FControls.find(id);
  return found == FControls.end() ? nullptr : found->second;
}

const TControlRow* TLayoutHost::RowOf(int id) const {
  for (const TControlRow& row : FRows)
    if (row.Id == id) return &row;
  return nullptr;
}

void TLayoutHost::ApplyFonts(int dpi) {
  // What the controls show now is freed only once they show the new.
  std::map<std::tuple<std::wstring, int, bool>, TGdiObject> fonts;
  for (const TControlRow& row : FRows) {
    const bool underline = row.Kind == TControlKind::Link;
    const auto key = std::make_tuple(std::wstring(row.FontName), row.FontPoints, underline);
    auto found = fonts.find(key);
    if (found == fonts.end())
      found = fonts.emplace(key, LayoutFont(row.FontName, row.FontPoints, dpi, underline)).first;
    ::SendMessageW(Control(row.Id), WM_SETFONT, reinterpret_cast<WPARAM>(found->second.Get()), FALSE);
  }
  FFonts = std::move(fonts);
}

void TLayoutHost::Place(int dpi, int wider, int taller) const {
  // Along one axis: kept to both edges it grows, to the far edge alone it moves.
  const auto along = [](unsigned anchors, unsigned nearEdge, unsigned farEdge, int start, int length, int grown) {
    if ((anchors & farEdge) == 0) return std::pair{start, length};
    return (anchors & nearEdge) != 0 ? std::pair{start, length + grown} : std::pair{start + grown, length};
  };
  for (const TControlRow& row : FRows) {
    const HWND control = Control(row.Id);
    if (control == nullptr) continue;  // not made yet
    const POINT origin = row.Page == TPage::None ? POINT{0, 0} : FPageOrigin;
    RECT place = ScaledRect(origin.x + row.Left, origin.y + row.Top, row.Width, row.Height, dpi);
    if ((row.Kind == TControlKind::Label || row.Kind == TControlKind::Link) && row.Width == 0) {
      // Sized to the text, as a one-line label is.
      const SIZE size = TextSize(control, RowText(row));
      place.right = place.left + size.cx + 1;
      place.bottom = place.top + size.cy;
    }
    const auto [left, width] = along(row.Anchors, AnchorLeft, AnchorRight, place.left, place.right - place.left, wider);
    const auto [top, height] = along(row.Anchors, AnchorTop, AnchorBottom, place.top, place.bottom - place.top, taller);
    ::MoveWindow(control, left, top, width, height, TRUE);
  }
}

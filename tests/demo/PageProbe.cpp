// The demo's eyes and hands on the wizard's window, which runs in another
// process: it waits for a page by a text the page shows, and presses the
// bar's buttons as a click does.
//   page_probe [--desktop NAME] show TEXT    waits up to 60 s for a shown control reading TEXT
//   page_probe [--desktop NAME] press TEXT   presses the shown, enabled button reading TEXT
// Texts are matched as a part of a control's text, access-key marks left out.
// --desktop: the window is on that desktop (Wine's virtual desktop of the
// demo), where this program looks for it.
#include "common/WinApi.h"

#include <cstdio>
#include <string>

namespace {

struct TSearch {
  std::wstring Text;
  bool Enabled = false;  // the control must take input too
  HWND Found = nullptr;
};

std::wstring ShownText(HWND control) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(control, text, 1024);
  std::wstring shown;
  for (const wchar_t* c = text; *c != 0; ++c)
    if (*c != L'&' || c[1] == L'&') shown += *c;
  return shown;
}

BOOL CALLBACK Match(HWND control, LPARAM parameter) {
  auto& search = *reinterpret_cast<TSearch*>(parameter);
  if (!::IsWindowVisible(control) || (search.Enabled && !::IsWindowEnabled(control))) return TRUE;
  if (ShownText(control).find(search.Text) == std::wstring::npos) return TRUE;
  search.Found = control;
  return FALSE;
}

// The control of the wizard's window, waited for up to the time.
HWND FindControl(TSearch search, DWORD milliseconds) {
  for (DWORD waited = 0;; waited += 100) {
    if (const HWND window = ::FindWindowW(L"TMainForm", L"Pathmender"))
      ::EnumChildWindows(window, Match, reinterpret_cast<LPARAM>(&search));
    if (search.Found != nullptr || waited >= milliseconds) return search.Found;
    ::Sleep(100);
  }
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
  if (count == 5 && std::wstring(arguments[1]) == L"--desktop") {
    // A window is found only among those of its own desktop, which the
    // program's start may not have made yet.
    HDESK desktop = nullptr;
    for (int tries = 0; tries < 600 && desktop == nullptr; ++tries) {
      desktop = ::OpenDesktopW(arguments[2], 0, FALSE, DESKTOP_READOBJECTS | DESKTOP_ENUMERATE);
      if (desktop == nullptr) ::Sleep(100);
    }
    if (desktop == nullptr || !::SetThreadDesktop(desktop)) {
      std::fwprintf(stderr, L"page_probe: there is no desktop \"%ls\" to look on\n", arguments[2]);
      return 1;
    }
    count -= 2;
    arguments += 2;
  }
  const std::wstring verb = count == 3 ? arguments[1] : L"";
  if (verb != L"show" && verb != L"press") {
    std::fputws(L"usage: page_probe [--desktop NAME] show|press TEXT\n", stderr);
    return 2;
  }
  const HWND control = FindControl({arguments[2], verb == L"press"}, verb == L"show" ? 60000 : 5000);
  if (control == nullptr) {
    std::fwprintf(stderr, L"page_probe: the Pathmender window shows no %ls \"%ls\"\n",
                  verb == L"show" ? L"text" : L"button", arguments[2]);
    return 1;
  }
  if (verb == L"press")
    ::PostMessageW(::GetParent(control), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(control), BN_CLICKED),
                   reinterpret_cast<LPARAM>(control));
  return 0;
}

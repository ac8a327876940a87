#pragma once
// TModalDialog: a small modal dialog of the wizard, its controls given as
// rows like the pages' and made by the same host, shown at the dialog's DPI. The system's dialog
// manager runs it, so Tab, Enter (the default button) and Esc (IDCANCEL)
// work as in every dialog.
#include "LayoutHost.h"
#include "common/WinApi.h"
#include "core/LanguageManager.h"

#include <exception>
#include <span>
#include <string>

// A dialog's caption, client size and controls.
struct TDialogLayout {
  TTextId Caption;
  int ClientWidth, ClientHeight;
  std::span<const TControlRow> Rows;  // on no page
  // The user may make it larger; its size is kept for the next opening while the program runs.
  bool Resizable = false;
};

// Whether the control is an edit field, whose selection is ours to keep.
bool IsEditControl(HWND control);

// The program's message box over the owner: the text under the program's
// name; the button the user chose.
int ShowMessage(HWND owner, const std::wstring& text, UINT style);

// Tells the user about an error that reached a window's entry from the
// system, and logs it; the window goes on.
void ShowErrorBox(HWND owner, const std::exception_ptr& error);

class TModalDialog {
public:
  explicit TModalDialog(const TDialogLayout& layout) : FLayout(layout) {}
  virtual ~TModalDialog() = default;
  TModalDialog(const TModalDialog&) = delete;
  TModalDialog& operator=(const TModalDialog&) = delete;

  // Runs the dialog over the owner until it ends; the id it ended with.
  INT_PTR ShowModal(HWND owner);

protected:
  HWND Handle() const noexcept { return FDialog; }
  HWND Control(int id) const { return FHost.Control(id); }
  void End(INT_PTR result) { ::EndDialog(FDialog, result); }
  // Once the controls exist.
  virtual void Initialize() = 0;
  // A button's press.
  virtual void Command(int id) = 0;
  // A list's notification; what to answer.
  virtual LRESULT Notify(NMHDR& header) = 0;

private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // Places every control by its anchors for the client size.
  void PlaceControls(int width, int height) const;
  // The layout's client size at the dialog's DPI.
  SIZE LayoutSize() const;
  SIZE OuterSize() const;
  // The outer size that holds the layout's client area in the dialog's frame.
  SIZE LeastOuterSize() const;
  // Within the work area of its monitor, smaller if it must be.
  void KeepOnScreen();
  // Font, list columns, size and places at the new DPI.
  void ChangeDpi(int dpi, const RECT& suggested);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  const TDialogLayout FLayout;
  HWND FDialog = nullptr;  // the system destroys it when the dialog ends
  TLayoutHost FHost;
  int FDpi = USER_DEFAULT_SCREEN_DPI;  // what the layout is shown at
};

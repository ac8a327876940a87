#pragma once
// The controls of a window as data, one table row a control, and the one
// host that creates them and places them, with their fonts, at the window's
// DPI: the wizard's pages and the modal dialogs are built alike.
#include "common/UniqueHandle.h"
#include "common/WinApi.h"
#include "core/LanguageManager.h"

#include <map>
#include <span>
#include <string>
#include <tuple>

// clang-format off
enum class TPage { Default, ErrorMessage, WhenHappen, InfoFromUser, Results, Success, Failed, AttachFiles, ReportProgress, None };
// clang-format on

enum class TControlKind {
  Label,         // one line, sized to its text
  WrappedLabel,  // word-wrapped in its box
  Link,          // blue, underlined, acts on a click
  Radio,         // the first of a page starts a group
  Memo,          // multi-line edit with a vertical scroll bar
  Edit,
  LogMemo,       // multi-line, read-only, with a border
  ReadOnlyText,  // a long text to read and select, with scroll bars
  CheckList,     // lines with check boxes, one column without a heading
  ReportList,    // rows with check boxes under column headings
  FileList,      // several lines selectable
  ProgressBar,
  Button,
  DefaultButton,  // Enter presses it
  Panel,          // the button bar
  Banner,
};

// The edges of a resizable window a control keeps its distance to: kept to
// both, it grows with the window; to the right or bottom alone, it moves.
enum TAnchor : unsigned { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

struct TControlRow {
  TPage Page;  // TPage::None: on no page, always shown
  TControlKind Kind;
  int Id;
  // Pixels at 96 DPI, page-relative for pages; 0 width: sized to the text.
  int Left, Top, Width, Height;
  TTextId Text;
  int FontPoints = 8;  // 11 pixels high at 96 DPI
  const wchar_t* FontName = L"Tahoma";
  bool Checked = false;
  // A text no language changes (an address), shown instead.
  const wchar_t* Address = nullptr;
  unsigned Anchors = AnchorLeft | AnchorTop;
};

// What the control shows: its text in the current language, or its address.
std::wstring RowText(const TControlRow& row);

class TLayoutHost {
public:
  // Creates a control for every row in the window, in the rows' order, which
  // is the tab order; a page's rows stand `pageOrigin` from the client's corner.
  void Create(HWND window, std::span<const TControlRow> rows, POINT pageOrigin = {0, 0});
  HWND Control(int id) const;
  // The row of the control; none for a control not in the table.
  const TControlRow* RowOf(int id) const;
  // Every control's font at the DPI.
  void ApplyFonts(int dpi);
  // Every control's place at the DPI in a client area `wider` and `taller`
  // than the layout's, by its anchors.
  void Place(int dpi, int wider = 0, int taller = 0) const;

private:
  HWND FWindow = nullptr;  // it destroys the controls
  std::span<const TControlRow> FRows;
  POINT FPageOrigin = {0, 0};
  std::map<int, HWND> FControls;
  // Outlive the controls that show them: one a face, size and underline.
  std::map<std::tuple<std::wstring, int, bool>, TGdiObject> FFonts;
};

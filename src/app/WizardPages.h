#pragma once
// The wizard's pages and controls, as data: one table row per control. The
// window creates every control once and shows the rows of the current page.
#include "core/LanguageManager.h"

#include <cstdint>
#include <span>
#include <string>

// clang-format off
enum class TPage { Default, ErrorMessage, WhenHappen, InfoFromUser, Results, Success, Failed, AttachFiles, ReportProgress, None };

enum class TControlKind {
  Label,         // one line, sized to its text
  WrappedLabel,  // word-wrapped in its box
  Link,          // blue, underlined, acts on a click
  Radio,         // the first of a page starts a group
  Memo,          // multi-line edit with a vertical scroll bar
  Edit,
  LogMemo,       // multi-line, read-only, with a border
  CheckList,     // lines with check boxes, each carrying a problem
  FileList,      // several lines selectable
  ProgressBar,
  Button,
  Panel,         // the button bar
  Banner,
};

enum TControlId : int {
  IdNext = 100, IdFinish, IdCancel, IdBack, IdPanel, IdContact, IdBanner,
  IdWelcomeTitle = 200, IdWelcomeText, IdWelcomeNext,
  IdErrorQuestion, IdWindowsCannotFind, IdCannotAccess, IdCannotFindPath, IdCannotFindModule, IdCannotLoad, IdErrorHint,
  IdWhenQuestion, IdWhenStartup, IdWhenOpenFolder, IdWhenOpenComputer, IdWhenOpenControlPanel, IdWhenHint,
  IdInfoText, IdUserInfo, IdInfoHint,
  IdScanDescription, IdScanning, IdResults,
  IdSuccessTitle, IdSuccessText, IdSupportLink, IdSuccessReply, IdHappy,
  IdFailedText, IdFailedNote, IdNameLabel, IdName, IdEmailLabel, IdEmail, IdFailedHint,
  IdReportText, IdReportProgress, IdLog, IdReportHint,
  IdAttachLabel, IdAttachedFiles, IdAdd, IdDelete,
  IdUndoLink, IdDetails, IdPreview,
  IdSuccessTally, IdStillAppears, IdRetry, IdSaveArchive, IdSendNote,
};
// clang-format on

struct TControlRow {
  TPage Page;  // TPage::None: outside the page book, always shown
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
};

std::span<const TControlRow> WizardControls();
// What the control shows: its text in the current language, or its address.
std::wstring RowText(const TControlRow& row);

// The page book's place in the window's client area.
constexpr int PageLeft = 198;
constexpr int PageTop = 0;

// Every text of the wizard and its dialogs is shown whole: measured in its
// control's own font at the room the control leaves for it, and every control
// on its page or dialog apart. The harness runs these at 96, 120, 144 and 192
// DPI (tests/harness/window-at-dpi); a move to a screen of another DPI is
// tested here at any.
#include "WizardDriver.h"
#include "app/Dpi.h"
#include "app/FindingsDialog.h"
#include "app/PreviewDialog.h"
#include "app/UndoDialog.h"
#include "common/TextCodec.h"
#include "core/LanguageManager.h"
#include "repair/CleanerRegValueProduct.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

#define NAMED(id) \
  { id, #id }
// Names for the failure messages; an id missing here is shown as its number.
const std::pair<int, const char*> ControlNames[] = {
    NAMED(IdContact),
    NAMED(IdWelcomeTitle),
    NAMED(IdWelcomeText),
    NAMED(IdWelcomeNext),
    NAMED(IdErrorQuestion),
    NAMED(IdWindowsCannotFind),
    NAMED(IdCannotAccess),
    NAMED(IdCannotFindPath),
    NAMED(IdCannotFindModule),
    NAMED(IdCannotLoad),
    NAMED(IdErrorHint),
    NAMED(IdWhenQuestion),
    NAMED(IdWhenStartup),
    NAMED(IdWhenOpenFolder),
    NAMED(IdWhenOpenComputer),
    NAMED(IdWhenOpenControlPanel),
    NAMED(IdWhenHint),
    NAMED(IdInfoText),
    NAMED(IdUserInfo),
    NAMED(IdInfoHint),
    NAMED(IdScanDescription),
    NAMED(IdScanning),
    NAMED(IdResults),
    NAMED(IdSuccessTitle),
    NAMED(IdSuccessText),
    NAMED(IdSupportLink),
    NAMED(IdSuccessReply),
    NAMED(IdHappy),
    NAMED(IdFailedText),
    NAMED(IdFailedNote),
    NAMED(IdNameLabel),
    NAMED(IdName),
    NAMED(IdEmailLabel),
    NAMED(IdEmail),
    NAMED(IdFailedHint),
    NAMED(IdReportText),
    NAMED(IdReportProgress),
    NAMED(IdLog),
    NAMED(IdReportHint),
    NAMED(IdAttachLabel),
    NAMED(IdAttachedFiles),
    NAMED(IdAdd),
    NAMED(IdDelete),
    NAMED(IdUndoLink),
    NAMED(IdDetails),
    NAMED(IdPreview),
    NAMED(IdFindingsText),
    NAMED(IdCheckAll),
    NAMED(IdUncheckAll),
    NAMED(IDOK),
    NAMED(IDCANCEL),
    NAMED(IdUndoText),
    NAMED(IdRestore),
    NAMED(IdUndoCheckAll),
    NAMED(IdPreviewText),
    NAMED(IdSaveCopy),
    NAMED(IdSuccessTally),
    NAMED(IdStillAppears),
    NAMED(IdRetry),
    NAMED(IdSaveArchive),
    NAMED(IdSendNote),
};
#undef NAMED

std::string NameOf(int id) {
  for (const auto& [known, name] : ControlNames)
    if (known == id) return name;
  return "control " + std::to_string(id);
}

bool ShowsText(TControlKind kind) {
  switch (kind) {
    case TControlKind::Label:
    case TControlKind::WrappedLabel:
    case TControlKind::Link:
    case TControlKind::Radio:
    case TControlKind::Button: return true;
    default: return false;
  }
}

bool OneLine(TControlKind kind) {
  return kind == TControlKind::Label || kind == TControlKind::Link || kind == TControlKind::Button;
}

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  ::GetClassNameW(control, name, 64);
  return name;
}

bool IsPushButton(HWND control) {
  if (_wcsicmp(ClassOf(control).c_str(), L"Button") != 0) return false;
  const LONG type = ::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool HasBox(HWND control) {
  if (_wcsicmp(ClassOf(control).c_str(), L"Button") != 0) return false;
  switch (::GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return true;
    default: return false;
  }
}

// Where a control draws its text, and how it breaks it into lines.
struct TTextRoom {
  int Width, Height;
  UINT Format;
  int Least = 0;  // the height it needs whatever its text (a box), in the same terms
};

TTextRoom RoomFor(HWND control, HDC dc, int dpi) {
  RECT client = {};
  ::GetClientRect(control, &client);
  const LONG style = ::GetWindowLongW(control, GWL_STYLE);
  const std::wstring windowClass = ClassOf(control);
  if (_wcsicmp(windowClass.c_str(), L"Edit") == 0) {
    // The edit's formatting rectangle: the client area less its margins, whole lines only.
    RECT format = {};
    ::SendMessageW(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    return {format.right - format.left, format.bottom - format.top, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX};
  }
  if (IsPushButton(control)) {
    // Inside its raised edge and the focus rectangle's margin.
    const int edge = 2 * ::GetSystemMetrics(SM_CXEDGE) + 2;
    return {client.right - 2 * edge, client.bottom - 2 * edge, DT_SINGLELINE};
  }
  if (HasBox(control)) {
    // The box comes first, then a gap. The classic button (these tests) leaves half a
    // '0' and draws its label one pixel right and down; the themed one of the program
    // (its manifest asks for the common controls 6) leaves six pixels. Both must fit.
    // The box as the system draws it at the control's DPI.
    const int box = std::max(SystemMetricAt(SM_CXMENUCHECK, dpi), Scaled(12, dpi) + 1);
    INT zero = 0;
    ::GetCharWidth32W(dc, L'0', L'0', &zero);
    const int gap = std::max(zero / 2 + 1, 6);
    // The label one pixel down, the box from the top edge: clipped when the control is lower.
    return {client.right - box - gap, client.bottom - 1,
            (style & BS_MULTILINE) ? UINT(DT_WORDBREAK) : UINT(DT_SINGLELINE), box - 1};
  }
  return {client.right, client.bottom, DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? UINT(DT_NOPREFIX) : 0u)};
}

// Why the control's text does not fit, or nothing when it does. One-line
// texts must fit unbroken; a text with line breaks of its own keeps them. The
// DPI is the one the control is shown at.
std::string TextMisfit(HWND control, bool oneLine, const std::string& name, int dpi) {
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0));
  if (font == nullptr) return name + " has no font of its own";
  const std::wstring text = TextOf(control);
  if (text.empty()) return name + " shows no text";

  const HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  LOGFONTW asked = {};
  ::GetObjectW(font, sizeof asked, &asked);
  const TTextRoom room = RoomFor(control, dc, dpi);
  RECT wrapped = {0, 0, room.Width, 0};
  ::DrawTextW(dc, text.c_str(), -1, &wrapped, room.Format | DT_CALCRECT);
  // Its widest line when nothing is broken but where the text breaks itself.
  RECT unbroken = {0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), -1, &unbroken, (room.Format & ~UINT(DT_WORDBREAK)) | DT_CALCRECT);
  int editLines = 0;
  TEXTMETRICW metrics = {};
  ::GetTextMetricsW(dc, &metrics);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  if (_wcsicmp(ClassOf(control).c_str(), L"Edit") == 0)
    editLines = static_cast<int>(::SendMessageW(control, EM_GETLINECOUNT, 0, 0));

  // An edit breaks its lines itself; where it makes more than were measured, those count.
  const int neededHeight = std::max<int>({wrapped.bottom, editLines * metrics.tmHeight, room.Least});
  const bool ownLines = oneLine || text.find(L'\n') != std::wstring::npos;
  const int neededWidth = ownLines ? std::max(unbroken.right, wrapped.right) : wrapped.right;
  if (neededHeight <= room.Height && neededWidth <= room.Width) return {};
  std::ostringstream out;
  out << name << " \"" << Shown(text) << "\" in " << Shown(face) << ' ' << std::abs(asked.lfHeight) << " px needs "
      << neededWidth << 'x' << neededHeight << " but has " << room.Width << 'x' << room.Height;
  return out.str();
}

// The texts of the window that do not fit, at the DPI it is shown at.
std::vector<std::string> PageMisfits(const TMainForm& form, int dpi) {
  std::vector<std::string> misfits;
  for (const TControlRow& row : WizardControls()) {
    if (!ShowsText(row.Kind)) continue;
    const HWND control = form.Control(row.Id);
    const std::string misfit = control == nullptr ? NameOf(row.Id) + " is missing"
                                                  : TextMisfit(control, OneLine(row.Kind), NameOf(row.Id), dpi);
    if (!misfit.empty()) misfits.push_back(misfit);
  }
  return misfits;
}

// Controls that leave their page, or overlap another of it. The page area
// is what the banner and the button bar leave of the client area.
std::vector<std::string> PagePlacementFaults(const TMainForm& form) {
  const HWND window = form.Handle();
  RECT page = {};
  ::GetClientRect(window, &page);
  page.left = PlaceIn(window, form.Control(IdBanner)).right;
  page.bottom = PlaceIn(window, form.Control(IdPanel)).top;
  if (page.right <= page.left || page.bottom <= 0) return {"no page area left"};
  std::vector<TPage> pages;
  for (const TControlRow& row : WizardControls())
    if (row.Page != TPage::None && std::find(pages.begin(), pages.end(), row.Page) == pages.end())
      pages.push_back(row.Page);
  std::vector<std::string> faults;
  if (pages.size() != static_cast<size_t>(TPage::None)) faults.push_back("a page has no controls");
  for (const TPage pageOf : pages) {
    std::vector<std::pair<int, RECT>> placed;
    for (const TControlRow& row : WizardControls())
      if (row.Page == pageOf) placed.emplace_back(row.Id, PlaceIn(window, form.Control(row.Id)));
    for (size_t i = 0; i < placed.size(); ++i) {
      const auto& [id, place] = placed[i];
      std::ostringstream out;
      if (!(place.left >= page.left && place.top >= page.top && place.right <= page.right &&
            place.bottom <= page.bottom))
        out << NameOf(id) << " at " << place.left - page.left << ',' << place.top << ' ' << place.right - place.left
            << 'x' << place.bottom - place.top << " leaves the page of " << page.right - page.left << 'x'
            << page.bottom;
      for (size_t j = i + 1; j < placed.size(); ++j) {
        RECT common = {};
        if (::IntersectRect(&common, &place, &placed[j].second))
          out << NameOf(id) << " and " << NameOf(placed[j].first) << " overlap in " << common.right - common.left << 'x'
              << common.bottom - common.top << " at " << common.left - page.left << ',' << common.top << "; ";
      }
      if (!out.str().empty()) faults.push_back(out.str());
    }
  }
  return faults;
}

class PageTexts : public ::testing::Test {
protected:
  void SetUp() override {
    TWizardSettings settings;
    settings.StoreFolder = Store.Path();
    Form = std::make_unique<TMainForm>(::GetModuleHandleW(nullptr), std::move(settings));
  }
  void TearDown() override {
    Form.reset();
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

  TTempFolder Store;
  std::unique_ptr<TMainForm> Form;
};

// Controls of every page are made with the window, the hidden pages' too, so
// one window holds them all; none is shown for this.
TEST_F(PageTexts, EveryTextFitsItsControl) {
  EXPECT_EQ(PageMisfits(*Form, WindowDpi(Form->Handle())), std::vector<std::string>());
}

TEST_F(PageTexts, ControlsStayInsideTheirPageAndApart) {
  EXPECT_EQ(PagePlacementFaults(*Form), std::vector<std::string>());
}

// Not drawn at 96 DPI and left so: the client area, every control's font
// and the banner have the sizes of the screen's DPI.
TEST_F(PageTexts, TheWindowIsLaidOutAtItsScreensDpi) {
  const int dpi = WindowDpi(Form->Handle());
  RECT client = {};
  ::GetClientRect(Form->Handle(), &client);
  EXPECT_EQ(client.right, Scaled(536, dpi));
  EXPECT_EQ(client.bottom, Scaled(374, dpi));
  for (const TControlRow& row : WizardControls()) {
    if (row.Kind == TControlKind::Banner) continue;  // a picture keeps no font
    LOGFONTW font = {};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Form->Control(row.Id), WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -::MulDiv(row.FontPoints, dpi, 72)) << NameOf(row.Id);
  }
  BITMAP banner = {};
  ASSERT_NE(
      ::GetObjectW(reinterpret_cast<HBITMAP>(::SendMessageW(Form->Control(IdBanner), STM_GETIMAGE, IMAGE_BITMAP, 0)),
                   sizeof banner, &banner),
      0);
  EXPECT_EQ(banner.bmWidth, Scaled(198, dpi));
  EXPECT_EQ(banner.bmHeight, Scaled(320, dpi));
}

// As Windows tells a window that moved to a screen of another DPI, or whose
// screen's scaling the user changed: the new DPI and where the window goes.
void SendDpiChange(HWND window, int dpi, int width, int height) {
  RECT suggested = {};
  ::GetWindowRect(window, &suggested);
  suggested.right = suggested.left + width;
  suggested.bottom = suggested.top + height;
  ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// The window is laid out anew at each scaling from 100 to 200 % (the test
// screen holds no larger window), whatever size the system suggests, and
// back at the first it is as it was.
TEST_F(PageTexts, AMoveToAScreenOfAnotherDpiLaysTheWindowOutAnew) {
  const HWND window = Form->Handle();
  const int first = WindowDpi(window);
  const auto places = [&] {
    std::vector<std::pair<int, RECT>> all;
    for (const TControlRow& row : WizardControls()) all.emplace_back(row.Id, PlaceIn(window, Form->Control(row.Id)));
    return all;
  };
  const auto before = places();
  for (const int dpi : {120, 144, 192, 96, first}) {
    SCOPED_TRACE(dpi);
    SendDpiChange(window, dpi, 100, 100);
    RECT client = {};
    ::GetClientRect(window, &client);
    EXPECT_EQ(client.right, Scaled(536, dpi));
    EXPECT_EQ(client.bottom, Scaled(374, dpi));
    LOGFONTW font = {};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(Form->Control(IdWelcomeText), WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    EXPECT_EQ(font.lfHeight, -::MulDiv(8, dpi, 72)) << "8 points";
    EXPECT_EQ(PageMisfits(*Form, dpi), std::vector<std::string>());
    EXPECT_EQ(PagePlacementFaults(*Form), std::vector<std::string>());
  }
  const auto after = places();
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_TRUE(::EqualRect(&before[i].second, &after[i].second)) << NameOf(before[i].first);
}

// The texts of the shown dialog that do not fit, and its controls that leave
// its client area or overlap, at the DPI it is shown at.
std::vector<std::string> DialogFaults(HWND shown, const TDialogLayout& layout, int dpi) {
  std::vector<std::string> faults;
  RECT client = {};
  ::GetClientRect(shown, &client);
  std::vector<std::pair<int, RECT>> placed;
  for (const TControlRow& row : layout.Rows) {
    const HWND control = ::GetDlgItem(shown, row.Id);
    if (row.Text != TTextId::None) {
      const std::string misfit = TextMisfit(control, row.Kind != TControlKind::WrappedLabel, NameOf(row.Id), dpi);
      if (!misfit.empty()) faults.push_back(misfit);
    }
    const RECT place = PlaceIn(shown, control);
    RECT inside = {};
    ::IntersectRect(&inside, &place, &client);
    if (!::EqualRect(&inside, &place)) faults.push_back(NameOf(row.Id) + " leaves its dialog");
    for (const auto& [other, otherPlace] : placed)
      if (RECT common = {}; ::IntersectRect(&common, &place, &otherPlace))
        faults.push_back(NameOf(row.Id) + " and " + NameOf(other) + " overlap");
    placed.emplace_back(row.Id, place);
  }
  return faults;
}

std::vector<int> ColumnWidths(HWND dialog, const TDialogLayout& layout) {
  std::vector<int> widths;
  for (const TControlRow& row : layout.Rows)
    if (row.Kind == TControlKind::ReportList) {
      const HWND list = ::GetDlgItem(dialog, row.Id);
      for (int column = 0; column < Header_GetItemCount(ListView_GetHeader(list)); ++column)
        widths.push_back(ListView_GetColumnWidth(list, column));
    }
  return widths;
}

// Each dialog is opened as the window opens it, measured from a thread of the
// test while it runs, told that its screen's DPI changed (to 192 from 96,
// else to 96), and measured again.
TEST(DialogTexts, EveryTextFitsAndEveryControlStaysApartAlsoAfterADpiChange) {
  TTempFolder store;
  TListScanProduct group(store.Path());
  group.Add(std::make_unique<TCleanerRegValueProduct>(TRootKey::CurrentUser, L"Software\\Vendor", L"C:\\Gone\\tool.exe",
                                                      0, L"C:\\Gone\\tool.exe"));
  TFindingsDialog findings(group);
  TUndoDialog undo(store.Path());
  const std::wstring report = store.WriteFile(L"user_report.txt", "Name: Pat\r\n");
  TPreviewDialog preview(report, {});
  const std::pair<TModalDialog*, const TDialogLayout*> dialogs[] = {
      {&findings, &FindingsDialogLayout()}, {&undo, &UndoDialogLayout()}, {&preview, &PreviewDialogLayout()}};
  for (const auto& [dialog, layout] : dialogs) {
    const std::wstring caption = LangManager().Text(layout->Caption);
    SCOPED_TRACE(Shown(caption));
    std::vector<std::string> faults, faultsAfter;
    std::vector<int> widths, widthsAfter;
    RECT clientAfter = {}, clientShrunk = {};
    int dpi = 0, changed = 0;
    TDialogDriver driver(caption.c_str(), [&, layout = layout](HWND shown) {
      dpi = WindowDpi(shown);
      changed = dpi == 96 ? 192 : 96;
      faults = DialogFaults(shown, *layout, dpi);
      widths = ColumnWidths(shown, *layout);
      // A suggestion smaller than the layout: the layout's size is the least.
      SendDpiChange(shown, changed, 10, 10);
      faultsAfter = DialogFaults(shown, *layout, changed);
      widthsAfter = ColumnWidths(shown, *layout);
      ::GetClientRect(shown, &clientAfter);
      // Nor can one the user may resize be made smaller than its layout at the new DPI.
      if (layout->Resizable) ::SetWindowPos(shown, nullptr, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOZORDER);
      ::GetClientRect(shown, &clientShrunk);
      PressButton(shown, IDCANCEL);
    });
    dialog->ShowModal(nullptr);
    ASSERT_TRUE(driver.Found());
    EXPECT_EQ(faults, std::vector<std::string>());
    EXPECT_EQ(faultsAfter, std::vector<std::string>()) << "at " << changed << " DPI";
    EXPECT_EQ(clientAfter.right, Scaled(layout->ClientWidth, changed));
    EXPECT_EQ(clientAfter.bottom, Scaled(layout->ClientHeight, changed));
    EXPECT_EQ(clientShrunk.right, clientAfter.right);
    EXPECT_EQ(clientShrunk.bottom, clientAfter.bottom);
    ASSERT_EQ(widths.size(), widthsAfter.size());
    for (size_t column = 0; column < widths.size(); ++column)
      EXPECT_EQ(widthsAfter[column], ::MulDiv(widths[column], changed, dpi));
  }
}

}  // namespace

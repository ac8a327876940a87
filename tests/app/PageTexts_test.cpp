// Every text of the wizard and its dialogs is shown whole: measured in its
// control's own font at the room the control leaves for it, and every control
// on its page or dialog apart.
#include "WizardDriver.h"
#include "app/FindingsDialog.h"
#include "app/PreviewDialog.h"
#include "app/UndoDialog.h"
#include "common/TextCodec.h"
#include "core/LanguageManager.h"
#include "repair/CleanerRegValueProduct.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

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
    NAMED(IdContact),          NAMED(IdWelcomeTitle),
    NAMED(IdWelcomeText),      NAMED(IdWelcomeNext),
    NAMED(IdErrorQuestion),    NAMED(IdWindowsCannotFind),
    NAMED(IdCannotAccess),     NAMED(IdCannotFindPath),
    NAMED(IdCannotFindModule), NAMED(IdCannotLoad),
    NAMED(IdErrorHint),        NAMED(IdWhenQuestion),
    NAMED(IdWhenStartup),      NAMED(IdWhenOpenFolder),
    NAMED(IdWhenOpenComputer), NAMED(IdWhenOpenControlPanel),
    NAMED(IdWhenHint),         NAMED(IdInfoText),
    NAMED(IdUserInfo),         NAMED(IdInfoHint),
    NAMED(IdScanDescription),  NAMED(IdScanning),
    NAMED(IdResults),          NAMED(IdSuccessTitle),
    NAMED(IdSuccessText),      NAMED(IdSupportLink),
    NAMED(IdSuccessReply),     NAMED(IdHappy),
    NAMED(IdFailedText),       NAMED(IdFailedNote),
    NAMED(IdNameLabel),        NAMED(IdName),
    NAMED(IdEmailLabel),       NAMED(IdEmail),
    NAMED(IdFailedHint),       NAMED(IdReportText),
    NAMED(IdReportProgress),   NAMED(IdLog),
    NAMED(IdReportHint),       NAMED(IdAttachLabel),
    NAMED(IdAttachedFiles),    NAMED(IdAdd),
    NAMED(IdDelete),           NAMED(IdUndoLink),
    NAMED(IdDetails),          NAMED(IdPreview),
    NAMED(IdFindingsText),     NAMED(IdCheckAll),
    NAMED(IdUncheckAll),       NAMED(IDOK),
    NAMED(IDCANCEL),           NAMED(IdUndoText),
    NAMED(IdRestore),          NAMED(IdUndoCheckAll),
    NAMED(IdPreviewText),      NAMED(IdSaveCopy),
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
    case TControlKind::InfoText:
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
};

TTextRoom RoomFor(HWND control, HDC dc) {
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
    const int box = std::max(::GetSystemMetrics(SM_CXMENUCHECK), 12 * ::GetDeviceCaps(dc, LOGPIXELSX) / 96 + 1);
    INT zero = 0;
    ::GetCharWidth32W(dc, L'0', L'0', &zero);
    const int gap = std::max(zero / 2 + 1, 6);
    return {client.right - box - gap, client.bottom - 1,
            (style & BS_MULTILINE) ? UINT(DT_WORDBREAK) : UINT(DT_SINGLELINE)};
  }
  return {client.right, client.bottom, DT_WORDBREAK | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? UINT(DT_NOPREFIX) : 0u)};
}

// Why the control's text does not fit, or nothing when it does. One-line
// texts must fit unbroken; a text with line breaks of its own keeps them.
std::string TextMisfit(HWND control, bool oneLine, const std::string& name) {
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
  const TTextRoom room = RoomFor(control, dc);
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
  const int neededHeight = std::max<int>(wrapped.bottom, editLines * metrics.tmHeight);
  const bool ownLines = oneLine || text.find(L'\n') != std::wstring::npos;
  const int neededWidth = ownLines ? std::max(unbroken.right, wrapped.right) : wrapped.right;
  if (neededHeight <= room.Height && neededWidth <= room.Width) return {};
  std::ostringstream out;
  out << name << " \"" << Shown(text) << "\" in " << Shown(face) << ' ' << std::abs(asked.lfHeight) << " px needs "
      << neededWidth << 'x' << neededHeight << " but has " << room.Width << 'x' << room.Height;
  return out.str();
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
  int measured = 0;
  for (const TControlRow& row : WizardControls()) {
    if (!ShowsText(row.Kind)) continue;
    const HWND control = Form->Control(row.Id);
    ASSERT_NE(control, nullptr) << NameOf(row.Id);
    EXPECT_EQ(TextMisfit(control, OneLine(row.Kind), NameOf(row.Id)), "");
    ++measured;
  }
  EXPECT_GT(measured, 0);
}

// The page area is what the banner and the button bar leave of the client area.
TEST_F(PageTexts, ControlsStayInsideTheirPageAndApart) {
  const HWND window = Form->Handle();
  const auto placeOf = [&](int id) {
    RECT place = {};
    ::GetWindowRect(Form->Control(id), &place);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
  };
  RECT page = {};
  ::GetClientRect(window, &page);
  page.left = placeOf(IdBanner).right;
  page.bottom = placeOf(IdPanel).top;
  ASSERT_GT(page.right - page.left, 0);
  ASSERT_GT(page.bottom, 0);

  std::vector<TPage> pages;
  for (const TControlRow& row : WizardControls())
    if (row.Page != TPage::None && std::find(pages.begin(), pages.end(), row.Page) == pages.end())
      pages.push_back(row.Page);
  EXPECT_EQ(pages.size(), static_cast<size_t>(TPage::None));  // every page has its controls
  for (const TPage pageOf : pages) {
    std::vector<std::pair<int, RECT>> placed;
    for (const TControlRow& row : WizardControls())
      if (row.Page == pageOf) placed.emplace_back(row.Id, placeOf(row.Id));
    for (size_t i = 0; i < placed.size(); ++i) {
      const auto& [id, place] = placed[i];
      EXPECT_TRUE(place.left >= page.left && place.top >= page.top && place.right <= page.right &&
                  place.bottom <= page.bottom)
          << NameOf(id) << " at " << place.left - page.left << ',' << place.top << ' ' << place.right - place.left
          << 'x' << place.bottom - place.top << " leaves the page of " << page.right - page.left << 'x' << page.bottom;
      for (size_t j = i + 1; j < placed.size(); ++j) {
        RECT common = {};
        EXPECT_FALSE(::IntersectRect(&common, &place, &placed[j].second))
            << NameOf(id) << " and " << NameOf(placed[j].first) << " overlap in " << common.right - common.left << 'x'
            << common.bottom - common.top << " at " << common.left - page.left << ',' << common.top;
      }
    }
  }
}

// Each dialog is opened as the window opens it, and measured from a thread
// of the test while it runs.
TEST(DialogTexts, EveryTextFitsItsControl) {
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
    const std::wstring caption = LangManager().Constant(layout->CaptionName);
    std::vector<std::string> misfits;
    int measured = 0;
    TDialogDriver driver(caption.c_str(), [&, layout = layout](HWND shown) {
      for (const TDialogRow& row : layout->Rows) {
        if (row.TextName == nullptr) continue;
        const std::string misfit =
            TextMisfit(::GetDlgItem(shown, row.Id), row.Kind != TDialogControlKind::Text, NameOf(row.Id));
        if (!misfit.empty()) misfits.push_back(misfit);
        ++measured;
      }
      PressButton(shown, IDCANCEL);
    });
    dialog->ShowModal(nullptr);
    ASSERT_TRUE(driver.Found()) << Shown(caption);
    EXPECT_EQ(misfits, std::vector<std::string>()) << Shown(caption);
    EXPECT_GT(measured, 0);
  }
}

TEST(DialogTexts, ControlsStayInsideTheirDialogAndApart) {
  for (const TDialogLayout* layout : {&FindingsDialogLayout(), &UndoDialogLayout(), &PreviewDialogLayout()}) {
    const RECT client = {0, 0, layout->ClientWidth, layout->ClientHeight};
    for (size_t i = 0; i < layout->Rows.size(); ++i) {
      const TDialogRow& row = layout->Rows[i];
      const RECT place = {row.Left, row.Top, row.Left + row.Width, row.Top + row.Height};
      RECT inside = {};
      ::IntersectRect(&inside, &place, &client);
      EXPECT_TRUE(::EqualRect(&inside, &place)) << NameOf(row.Id) << " leaves its dialog";
      for (size_t j = i + 1; j < layout->Rows.size(); ++j) {
        const TDialogRow& other = layout->Rows[j];
        const RECT otherPlace = {other.Left, other.Top, other.Left + other.Width, other.Top + other.Height};
        RECT common = {};
        EXPECT_FALSE(::IntersectRect(&common, &place, &otherPlace)) << NameOf(row.Id) << " and " << NameOf(other.Id);
      }
    }
  }
}

}  // namespace

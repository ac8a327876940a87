#pragma once
// What the window tests share: a scanner over one planted key, the wizard
// fixture that clicks as a user would, and helpers that answer this
// process's message boxes and dialogs from a thread of their own while the
// window's thread runs their modal loops.
#include "app/MainFormUnit.h"
#include "common/Thread.h"

#include "support/TestFixtures.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// Reports the values of one planted key whose names are missing files.
class TFixtureScanner : public TScanner {
public:
  explicit TFixtureScanner(std::wstring key) : FKey(std::move(key)) {}
  void Scan() override { ScanValues(TRootKey::CurrentUser, FKey); }

private:
  std::wstring FKey;
};

struct TBoxSearch {
  const wchar_t* Caption;
  HWND Found = nullptr;
};

inline BOOL CALLBACK MatchOwnDialog(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<TBoxSearch*>(parameter);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  wchar_t className[16] = {}, text[128] = {};
  ::GetClassNameW(window, className, 16);
  // Read without a message: GetWindowTextW sends one to a window of another
  // thread of this process, and the wizard's thread may be the test's main
  // thread, waiting for this very search to end.
  ::InternalGetWindowText(window, text, 128);
  if (process != ::GetCurrentProcessId() || wcscmp(className, L"#32770") != 0 || wcscmp(text, search.Caption) != 0 ||
      !::IsWindowVisible(window))
    return TRUE;
  search.Found = window;
  return FALSE;
}

// A shown message box or dialog of this process with the given caption, or none.
inline HWND FindOwnDialog(const wchar_t* caption) {
  TBoxSearch search{caption};
  ::EnumWindows(MatchOwnDialog, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Presses a button of a message box or dialog as its notification does (see Click).
inline void PressButton(HWND box, int button) {
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
}

// Where a control stands in its window's client area.
inline RECT PlaceIn(HWND window, HWND control) {
  RECT place = {};
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

// A window's text, whole.
inline std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The texts a message box shows.
inline std::wstring StaticTexts(HWND box) {
  std::wstring texts;
  for (HWND child = ::FindWindowExW(box, nullptr, L"Static", nullptr); child != nullptr;
       child = ::FindWindowExW(box, child, L"Static", nullptr)) {
    texts += TextOf(child);
  }
  return texts;
}

// Answers the next message box of this process with the given caption by
// pressing a button, and keeps what the box said.
// Waits for this process's box or dialog with the caption and presses the
// button, every 25 ms up to the number of tries or until told to stop; what
// the box said, or nothing when none came.
inline std::optional<std::wstring> AnswerOwnDialog(const wchar_t* caption, int button, int tries,
                                                   const std::atomic<bool>* stop = nullptr,
                                                   const std::function<void(HWND)>& fill = {}) {
  for (int i = 0; i < tries && !(stop && *stop); ++i) {
    HWND box = FindOwnDialog(caption);
    if (box != nullptr && ::GetDlgItem(box, button) != nullptr) {
      std::wstring text = StaticTexts(box);
      if (fill) fill(box);  // what the user types before pressing the button
      PressButton(box, button);
      return text;
    }
    ::Sleep(25);
  }
  return std::nullopt;
}

class TMessageBoxAnswer {
public:
  TMessageBoxAnswer(const wchar_t* caption, int button)
      : FThread([this, caption, button] {
          if (auto text = AnswerOwnDialog(caption, button, 400, &FStop)) {
            FText = std::move(*text);
            FAnswered = true;
          }
        }) {}
  ~TMessageBoxAnswer() { Join(); }
  bool Answered() {
    Join();
    return FAnswered;
  }
  std::wstring Text() {
    Join();
    return FText;
  }

private:
  void Join() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

  std::atomic<bool> FStop{false};
  std::atomic<bool> FAnswered{false};
  std::wstring FText;
  std::thread FThread;
};

class WizardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A window closed by an earlier test of this process left its quit request behind.
    MSG quit;
    while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    Key.SetString(L"", Files.Path() + L"gone-one.exe", L"");
    Key.SetString(L"", Files.Path() + L"gone-two.dll", L"");
    Key.SetString(L"", L"Version", L"1");
  }

  TWizardSettings Settings(bool withFixture = true) const {
    TWizardSettings settings;
    if (withFixture) {
      const std::wstring key = Key.Path();
      settings.Scanners.push_back([key] { return std::make_unique<TFixtureScanner>(key); });
    }
    settings.StoreFolder = Store.Path();
    return settings;
  }

  // As a click reaches the window: only on a button that is shown and
  // enabled. Sent as the button's notification, not as mouse messages, so a
  // window of another program taking the capture meanwhile cannot swallow it.
  void Click(TMainForm& form, int id) {
    const HWND button = form.Control(id);
    // The button's own style: the window of most tests is never shown.
    const LONG_PTR style = ::GetWindowLongPtrW(button, GWL_STYLE);
    const LONG_PTR type = style & BS_TYPEMASK;
    if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
      ::SendMessageW(button, BM_CLICK, 0, 0);  // radios and check boxes change their own state
    else if ((style & WS_VISIBLE) != 0 && ::IsWindowEnabled(button))
      ::SendMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    ProcessPendingMessages();
  }
  bool Visible(TMainForm& form, int id) { return ::IsWindowVisible(form.Control(id)) != FALSE; }
  bool Enabled(TMainForm& form, int id) { return ::IsWindowEnabled(form.Control(id)) != FALSE; }
  // From the first page to AttachFiles when the scan finds nothing, a name and an address given.
  bool OpenAttachFiles(TMainForm& form) {
    for (int i = 0; i < 4; ++i) Click(form, IdNext);
    if (!PumpMessagesUntil([&] { return form.CurrentPage() == TPage::Failed; }, 30000)) return false;
    ::SetWindowTextW(form.Control(IdName), L"Pat Example");
    ::SetWindowTextW(form.Control(IdEmail), L"pat@example.com");
    Click(form, IdNext);
    return form.CurrentPage() == TPage::AttachFiles;
  }
  // Next on the results page, whose question is answered with `answer`
  // (Yes repairs, No leaves everything); what the question said.
  std::wstring NextWithQuestion(TMainForm& form, int answer = IDYES) {
    TMessageBoxAnswer question(L"Pathmender", answer);
    Click(form, IdNext);
    EXPECT_TRUE(question.Answered()) << "no question before the repair";
    return question.Text();
  }
  // Closes the window as its close box does, the question that asks first answered Yes.
  void CloseAsked(TMainForm& form) {
    TMessageBoxAnswer question(L"Pathmender", IDYES);
    ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(question.Answered());
    EXPECT_EQ(form.Handle(), nullptr);
  }
  bool WaitForScan(TMainForm& form) {
    return PumpMessagesUntil([&] { return !form.ScanRunning() && Enabled(form, IdNext); }, 30000);
  }

  TTestKey Key;
  TTempFolder Files;
  TTempFolder Store;
};

// Saves the window as it is on the screen as a 24-bit BMP file. What is
// wrong with the picture: the window not wholly on its screen, a picture of
// one colour only (nothing drawn), or no file; empty when none of that.
std::string SaveWindowPicture(HWND window, const std::wstring& path);
// The build's screenshots\ folder (build/x86_64 or build/i686), where the pictures of pages and dialogs go;
// screenshots\dpi-N\ on a screen of N DPI other than 96.
std::wstring PictureFolder();

// Waits on a thread of its own for this process's dialog with the caption
// and hands it to the action there; the window's thread meanwhile runs the
// dialog. The action reads and works the dialog by messages and must end it.
class TDialogDriver {
public:
  TDialogDriver(const wchar_t* caption, std::function<void(HWND)> action);
  ~TDialogDriver() { Join(); }
  // Whether the dialog was found (and the action ran).
  bool Found();

private:
  void Join();

  std::atomic<bool> FFound{false};
  std::thread FThread;
};

// The texts of a report-mode list: a row per line, a text per column.
std::vector<std::vector<std::wstring>> ListRows(HWND list);
std::vector<bool> ListChecks(HWND list);
// Sets a row's check mark as a click on its box does.
void SetListCheck(HWND list, int row, bool checked);
// How often the part stands in the text.
size_t Occurrences(const std::wstring& text, const std::wstring& part);
// Waits for a delivery to fail: the page then offers to send again; the
// archive its log names, or nothing when none failed.
std::wstring KeptArchive(TMainForm& form);
// Answers the next message box with the caption by OK from this thread;
// what it said, or empty when none came.
inline std::wstring AnswerMessageBox(const wchar_t* caption) {
  return AnswerOwnDialog(caption, IDOK, 800).value_or(L"");
}

// The wizard by keyboard alone: keys go in as the keyboard sends them
// (SendInput) to the shown window, whose messages take the program's own
// way (DispatchWindowMessage: Tab, arrows, Enter, Esc, Alt and a letter).
#include "WizardDriver.h"

#include <initializer_list>
#include <vector>

namespace {

class KeyboardTest : public WizardTest {
protected:
  // Shows the window in front, as a user meets it, on the given page.
  void Open(TMainForm& form, int nexts) {
    form.Show(SW_SHOW);
    ::SetForegroundWindow(form.Handle());
    for (int i = 0; i < nexts; ++i) Click(form, IdNext);
    Take(100);
  }

  // The keys pressed together (down in order, up the other way), then what they caused taken.
  void Press(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (const WORD key : keys) inputs.push_back(KeyInput(key, 0));
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) inputs.push_back(KeyInput(*key, KEYEVENTF_KEYUP));
    ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    Take(150);
  }

  // Runs the window's messages for a while, as its message loop does.
  static void Take(DWORD milliseconds) {
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    while (::GetTickCount64() < end) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      CheckSynchronize();
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchWindowMessage(message);
    }
  }

  static bool Focused(TMainForm& form, int id) { return ::GetFocus() == form.Control(id); }

private:
  static INPUT KeyInput(WORD key, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = flags;
    return input;
  }
};

// Esc in the box for the error's text asks, as it does everywhere, and a
// No keeps what was typed; Tab and Shift+Tab leave the box.
TEST_F(KeyboardTest, TheErrorTextBoxLetsTabAndEscDoWhatTheyDoElsewhere) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 3);
  ASSERT_EQ(form.CurrentPage(), TPage::InfoFromUser);
  const HWND box = form.Control(IdUserInfo);
  ::SetWindowTextW(box, L"The specified module could not be found.");
  ::SetFocus(box);
  {
    TMessageBoxAnswer question(L"Pathmender wizard", IDNO);
    Press({VK_ESCAPE});
    EXPECT_TRUE(question.Answered());
  }
  ASSERT_TRUE(::IsWindow(form.Handle()));
  EXPECT_EQ(::GetWindowTextLengthW(box), 40);
  ::SetFocus(box);
  Press({VK_TAB});
  EXPECT_NE(::GetFocus(), box);
  EXPECT_TRUE(::IsChild(form.Handle(), ::GetFocus()));
  Press({VK_SHIFT, VK_TAB});
  EXPECT_EQ(::GetFocus(), box);
  // Enter still makes a new line there.
  Press({VK_RETURN});
  EXPECT_EQ(form.CurrentPage(), TPage::InfoFromUser);
}

// Next, clicked, starts the scan and is switched off: the focus moves on to
// a control that takes keys, and after the scan the keys work.
TEST_F(KeyboardTest, TheFocusStaysOnAControlThatTakesKeysWhenTheScanStarts) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 3);
  ::SetFocus(form.Control(IdNext));
  Click(form, IdNext);
  const HWND focus = ::GetFocus();
  ASSERT_TRUE(focus != nullptr && ::IsChild(form.Handle(), focus));
  EXPECT_TRUE(::IsWindowEnabled(focus) && ::IsWindowVisible(focus));
  ASSERT_TRUE(WaitForScan(form));
  Press({VK_TAB});
  EXPECT_NE(::GetFocus(), focus);
  TMessageBoxAnswer question(L"Pathmender wizard", IDNO);
  Press({VK_ESCAPE});
  EXPECT_TRUE(question.Answered());
}

// The page's controls come before the bar's buttons, links included; Enter
// on a link opens it.
TEST_F(KeyboardTest, TabVisitsThePageThenTheBarAndEnterOpensALink) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 0);
  ::SetFocus(form.Control(IdCancel));
  Press({VK_TAB});
  EXPECT_TRUE(Focused(form, IdUndoLink));
  Press({VK_TAB});
  EXPECT_TRUE(Focused(form, IdContact));
  Press({VK_TAB});
  EXPECT_TRUE(Focused(form, IdNext)) << "Back is off on the first page";
  Press({VK_SHIFT, VK_TAB});
  Press({VK_SHIFT, VK_TAB});
  ASSERT_TRUE(Focused(form, IdUndoLink));
  TDialogDriver undo(L"Undo an earlier repair", [](HWND dialog) { PressButton(dialog, IDCANCEL); });
  Press({VK_RETURN});
  EXPECT_TRUE(undo.Found());
  EXPECT_EQ(form.CurrentPage(), TPage::Default);
}

// A radio group is one tab stop, on the chosen button; the arrows go down
// the options as they stand on the page.
TEST_F(KeyboardTest, ARadioGroupIsOneTabStopAndTheArrowsFollowThePage) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 1);
  ASSERT_EQ(form.CurrentPage(), TPage::ErrorMessage);
  ::SetFocus(form.Control(IdWindowsCannotFind));
  for (const int next : {IdCannotAccess, IdCannotFindPath, IdCannotFindModule, IdCannotLoad}) {
    Press({VK_DOWN});
    EXPECT_TRUE(Focused(form, next)) << next;
    EXPECT_EQ(::SendMessageW(form.Control(next), BM_GETCHECK, 0, 0), BST_CHECKED) << next;
  }
  Press({VK_UP});
  Press({VK_TAB});
  EXPECT_TRUE(Focused(form, IdContact)) << "one stop for the whole group";
  Press({VK_SHIFT, VK_TAB});
  EXPECT_TRUE(Focused(form, IdCannotFindModule)) << "back on the chosen option";
}

// Alt and a button's first letter press it; its words stay as they are.
// Enter, on a window just shown, presses Next.
TEST_F(KeyboardTest, AltAndTheFirstLetterPressAButtonAndEnterPressesNext) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 0);
  Press({VK_RETURN});
  EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
  Press({VK_MENU, 'B'});
  ASSERT_EQ(form.CurrentPage(), TPage::Default);
  Press({VK_MENU, 'N'});
  EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
  Press({VK_MENU, 'B'});
  EXPECT_EQ(form.CurrentPage(), TPage::Default);
  Press({VK_MENU, 'B'});
  EXPECT_EQ(form.CurrentPage(), TPage::Default) << "Back is off on the first page";
  EXPECT_EQ(TextOf(form.Control(IdNext)), L"Next >");
}

// After the message about a missing name or address the focus is back in
// the field it is about.
TEST_F(KeyboardTest, TheFocusGoesBackToTheFieldAMessageIsAbout) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings(false));
  Open(form, 4);
  ASSERT_TRUE(PumpMessagesUntil([&] { return form.CurrentPage() == TPage::Failed; }, 30000));
  for (const auto& [name, focused] : {std::pair{L"", IdName}, std::pair{L"Pat Example", IdEmail}}) {
    ::SetWindowTextW(form.Control(IdName), name);
    ::SetFocus(form.Control(IdNext));
    TMessageBoxAnswer message(L"Pathmender", IDOK);
    Press({VK_RETURN});
    EXPECT_TRUE(message.Answered());
    EXPECT_TRUE(Focused(form, focused)) << focused;
  }
}

}  // namespace

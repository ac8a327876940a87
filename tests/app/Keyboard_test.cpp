// The wizard by keyboard alone: keys go in as the keyboard sends them
// (SendInput) to the shown window, whose messages take the program's own
// way (DispatchWindowMessage: Tab, arrows, Enter, Esc, Alt and a letter).
#include "WizardDriver.h"
#include "app/FindingsDialog.h"
#include "app/PreviewDialog.h"
#include "app/UndoDialog.h"
#include "common/TextCodec.h"
#include "repair/BackupsManagerUnit.h"
#include "support/PlantedFinding.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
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
    ASSERT_TRUE(SendKeys(keys));
    Take(150);
  }
  // The keys as the keyboard sends them, from any thread: a dialog's driver
  // presses them while the window's thread runs the dialog.
  static bool SendKeys(std::initializer_list<WORD> keys) {
    // A dialog just shown may not have the keyboard yet.
    SeenWithin([] {
      GUITHREADINFO front = {};
      front.cbSize = sizeof front;
      DWORD process = 0;
      return ::GetGUIThreadInfo(0, &front) && ::GetWindowThreadProcessId(front.hwndActive, &process) != 0 &&
             process == ::GetCurrentProcessId() && front.hwndFocus != nullptr;
    });
    std::vector<INPUT> inputs;
    for (const WORD key : keys) inputs.push_back(KeyInput(key, 0));
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) inputs.push_back(KeyInput(*key, KEYEVENTF_KEYUP));
    return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
  }
  // Waits on a driver's thread for what a key it sent caused.
  static bool SeenWithin(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i, ::Sleep(20))
      if (condition()) return true;
    return false;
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
    TMessageBoxAnswer question(L"Pathmender", IDNO);
    Press({VK_ESCAPE});
    EXPECT_TRUE(question.Answered());
  }
  ASSERT_TRUE(::IsWindow(form.Handle()));
  EXPECT_EQ(::GetWindowTextLengthW(box), 40);
  EXPECT_EQ(::GetFocus(), box);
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
  TMessageBoxAnswer question(L"Pathmender", IDNO);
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

// Alt and a button's access key press it; the "&" marks the key and is
// not shown. Enter, on a window just shown, presses Next.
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
  EXPECT_EQ(TextOf(form.Control(IdNext)), L"&Next >");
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

// A fixed check's line whose repair fails or succeeds without touching anything.
class TPlainProblem : public TPlantedFinding {
public:
  TPlainProblem(std::wstring caption, bool fails, bool checked)
      : TPlantedFinding(std::move(caption), checked), FFails(fails) {}
  TExpected<void> Fix(TAccessListJournal&) override {
    if (FFails) return EUserError(L"it is held open");
    return {};
  }

private:
  bool FFails;
};

// After the scan the keyboard is on the first line, its cue shown. Enter
// asks first: No leaves everything, Yes (by Alt+N) repairs.
TEST_F(KeyboardTest, ARepairIsAskedAndRefusedOrConfirmedByKeys) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 3);
  Press({VK_MENU, 'N'});
  ASSERT_TRUE(WaitForScan(form));
  Take(100);
  const HWND list = form.Control(IdResults);
  EXPECT_EQ(::GetFocus(), list);
  EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED | LVIS_FOCUSED));
  {
    TMessageBoxAnswer no(L"Pathmender", IDNO);
    Press({VK_RETURN});
    ASSERT_TRUE(no.Answered());
    EXPECT_EQ(no.Text().rfind(L"Problems to repair: 2.", 0), 0u) << WideToUtf8(no.Text());
  }
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()).size(), 3u);
  EXPECT_TRUE(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().empty());
  {
    TMessageBoxAnswer yes(L"Pathmender", IDYES);
    Press({VK_MENU, 'N'});
    EXPECT_TRUE(yes.Answered());
  }
  EXPECT_EQ(form.CurrentPage(), TPage::Success);
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()), std::vector<std::wstring>{L"Version"});
}

// Space unchecks the line the keyboard is on; Next then says nothing was
// chosen and repairs nothing.
TEST_F(KeyboardTest, NextWithNothingChosenSaysSoAndRepairsNothing) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 4);
  ASSERT_TRUE(WaitForScan(form));
  Take(100);
  Press({VK_SPACE});
  ASSERT_FALSE(form.ResultLineChecked(0));
  TMessageBoxAnswer told(L"Pathmender", IDOK);
  Press({VK_MENU, 'N'});
  ASSERT_TRUE(told.Answered());
  EXPECT_EQ(told.Text().rfind(L"No line is checked, so nothing was repaired.", 0), 0u) << WideToUtf8(told.Text());
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()).size(), 3u);
}

// Repaired, failed and left unchosen are counted apart after the run.
TEST_F(KeyboardTest, APartialRepairCountsWhatWasRepairedFailedAndLeft) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 4);
  ASSERT_TRUE(WaitForScan(form));
  form.AddProblem(std::make_unique<TPlainProblem>(L"Held file", true, true));
  form.AddProblem(std::make_unique<TPlainProblem>(L"Unchosen file", false, false));
  ::SetFocus(form.Control(IdResults));
  TMessageBoxAnswer yes(L"Pathmender", IDYES);
  TMessageBoxAnswer failures(L"Pathmender", IDOK);
  Press({VK_RETURN});
  EXPECT_TRUE(yes.Answered());
  ASSERT_TRUE(failures.Answered());
  EXPECT_NE(failures.Text().find(L"Held file: it is held open"), std::wstring::npos) << WideToUtf8(failures.Text());
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  EXPECT_EQ(TextOf(form.Control(IdScanDescription)),
            L"Repaired: 2. Could not be repaired: 1. Not chosen, left as they are: 1. What could not be repaired is "
            L"still checked: click Next to try it again.");
  ASSERT_EQ(form.ResultLineCount(), 2);
  EXPECT_EQ(form.ResultLineText(0), L"Held file");
  EXPECT_TRUE(form.ResultLineChecked(0));
  EXPECT_FALSE(form.ResultLineChecked(1));
}

// Alt+F4 asks as Esc and Cancel do; No keeps the window and the typed
// text, with the caret where it was, not a selection one key would replace.
TEST_F(KeyboardTest, AltF4OnTheTextPageAsksAndNoKeepsTheText) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 3);
  const HWND box = form.Control(IdUserInfo);
  EXPECT_EQ(::GetFocus(), box) << "a page that asks for text has the keyboard in its field";
  ::SetWindowTextW(box, L"Windows cannot find it");
  ::SendMessageW(box, EM_SETSEL, 7, 7);
  {
    TMessageBoxAnswer no(L"Pathmender", IDNO);
    Press({VK_MENU, VK_F4});
    ASSERT_TRUE(no.Answered());
    EXPECT_EQ(no.Text(), L"Solving process is not finished yet. Are you sure you want to exit?");
  }
  ASSERT_NE(form.Handle(), nullptr);
  EXPECT_EQ(TextOf(box), L"Windows cannot find it");
  EXPECT_EQ(::GetFocus(), box);
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(end, 7u);
  TMessageBoxAnswer yes(L"Pathmender", IDYES);
  Press({VK_MENU, VK_F4});
  EXPECT_TRUE(yes.Answered());
  EXPECT_EQ(form.Handle(), nullptr);
}

// Every button, radio button, link and labelled field of every page has an
// access key, none used twice where both are shown: read from the table.
TEST(AccessKeys, EveryControlOfEveryPageHasOneOfItsOwn) {
  const auto keyOf = [](const std::wstring& text) -> wchar_t {
    const size_t mark = text.find(L'&');
    return mark != std::wstring::npos && mark + 1 < text.size() ? static_cast<wchar_t>(std::towupper(text[mark + 1]))
                                                                : 0;
  };
  const auto controls = WizardControls();
  for (const TPage page : {TPage::Default, TPage::ErrorMessage, TPage::WhenHappen, TPage::InfoFromUser, TPage::Results,
                           TPage::Success, TPage::Failed, TPage::AttachFiles, TPage::ReportProgress}) {
    SCOPED_TRACE(static_cast<int>(page));
    std::vector<wchar_t> keys;
    for (size_t i = 0; i < controls.size(); ++i) {
      const TControlRow& row = controls[i];
      if (row.Page != page && row.Page != TPage::None) continue;
      const bool acts =
          row.Kind == TControlKind::Button || row.Kind == TControlKind::Radio || row.Kind == TControlKind::Link;
      const bool field =
          row.Kind == TControlKind::Edit || row.Kind == TControlKind::Memo || row.Kind == TControlKind::FileList;
      // The support address is a link of its own words: the text before it holds its key.
      const std::wstring text = RowText(row.Id == IdSupportLink || field ? controls[i - 1] : row);
      if (!acts && !field) {
        if (const wchar_t key = keyOf(text)) keys.push_back(key);  // a label's, counted once with its field
        continue;
      }
      if (field || row.Id == IdSupportLink) {
        EXPECT_NE(keyOf(text), 0) << "the label before " << row.Id << " has no access key";
        continue;
      }
      const wchar_t key = keyOf(text);
      EXPECT_NE(key, 0) << WideToUtf8(text);
      keys.push_back(key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end())
        << "a key used twice: " << WideToUtf8(std::wstring(keys.begin(), keys.end()));
  }
}

// Counts the window's commands from the Contact Support link instead of
// opening the support page in a browser.
LRESULT CALLBACK CountContact(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR count) {
  if (message == WM_COMMAND && LOWORD(wParam) == IdContact) {
    ++*reinterpret_cast<int*>(count);
    return 0;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

// Each access key of the pages and the button bar reaches its control: a
// radio is chosen, a field or list gets the keyboard, a button or link acts.
TEST_F(KeyboardTest, EveryAccessKeyOfThePagesReachesItsControl) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 0);
  int contacts = 0;
  ASSERT_TRUE(::SetWindowSubclass(form.Handle(), CountContact, 1, reinterpret_cast<DWORD_PTR>(&contacts)));
  Press({VK_MENU, 'O'});
  EXPECT_EQ(contacts, 1) << "Contact Support";
  {
    TDialogDriver undo(L"Undo an earlier repair", [](HWND) { SendKeys({VK_MENU, 'C'}); });
    Press({VK_MENU, 'U'});
    EXPECT_TRUE(undo.Found());
  }
  // The radio buttons of the two pages of choices, each key choosing its own.
  const std::pair<TPage, std::vector<std::pair<WORD, int>>> choices[] = {
      {TPage::ErrorMessage,
       {{'A', IdCannotAccess},
        {'P', IdCannotFindPath},
        {'M', IdCannotFindModule},
        {'L', IdCannotLoad},
        {'W', IdWindowsCannotFind}}},
      {TPage::WhenHappen,
       {{'D', IdWhenOpenFolder}, {'M', IdWhenOpenComputer}, {'P', IdWhenOpenControlPanel}, {'S', IdWhenStartup}}},
  };
  for (const auto& [page, keys] : choices) {
    Press({VK_MENU, 'N'});
    ASSERT_EQ(form.CurrentPage(), page);
    for (const auto& [key, radio] : keys) {
      Press({VK_MENU, key});
      EXPECT_TRUE(Focused(form, radio)) << char(key);
      EXPECT_EQ(::SendMessageW(form.Control(radio), BM_GETCHECK, 0, 0), BST_CHECKED) << char(key);
    }
  }
  Press({VK_MENU, 'N'});
  ASSERT_EQ(form.CurrentPage(), TPage::InfoFromUser);
  ::SetFocus(form.Control(IdNext));
  Press({VK_MENU, 'T'});
  EXPECT_TRUE(Focused(form, IdUserInfo));
  {
    TMessageBoxAnswer no(L"Pathmender", IDNO);
    Press({VK_MENU, 'C'});
    EXPECT_TRUE(no.Answered()) << "Cancel asks";
  }
  Press({VK_MENU, 'N'});
  ASSERT_TRUE(WaitForScan(form));
  Take(100);
  {
    TDialogDriver details(L"Registry problems", [](HWND) { SendKeys({VK_MENU, 'C'}); });
    Press({VK_MENU, 'D'});
    EXPECT_TRUE(details.Found());
  }
  NextWithQuestion(form);
  ASSERT_EQ(form.CurrentPage(), TPage::Success);
  Press({VK_MENU, 'T'});
  EXPECT_TRUE(Focused(form, IdSupportLink));
  Press({VK_MENU, 'M'});
  ASSERT_EQ(form.CurrentPage(), TPage::Failed) << "the message still appears: the support request";
  Press({VK_MENU, 'E'});
  EXPECT_TRUE(Focused(form, IdEmail));
  Press({VK_MENU, 'A'});
  EXPECT_TRUE(Focused(form, IdName));
  Press({VK_MENU, 'B'});
  ASSERT_EQ(form.CurrentPage(), TPage::Success) << "back to where the user came from";
  Press({VK_MENU, 'F'});
  EXPECT_EQ(form.Handle(), nullptr) << "Finish";
}

// The support request's pages and dialogs by their access keys.
TEST_F(KeyboardTest, EveryAccessKeyOfTheSupportRequestReachesItsControl) {
  TTempFolder temporary;
  TWizardSettings settings = Settings(false);
  settings.TemporaryFolder = temporary.Path().substr(0, temporary.Path().size() - 1);
  settings.Delivery = TDeliverySettings::FromBuild();
  settings.Delivery.FtpHost = L"127.0.0.1";
  settings.Delivery.FtpPort = 1;  // nothing listens there: the delivery fails
  TMainForm form(::GetModuleHandleW(nullptr), settings);
  Open(form, 4);
  ASSERT_TRUE(PumpMessagesUntil([&] { return form.CurrentPage() == TPage::Failed; }, 30000));
  Take(100);
  EXPECT_TRUE(Focused(form, IdName)) << "a page that asks for text has the keyboard in its field";
  ::SetWindowTextW(form.Control(IdName), L"Pat Example");
  ::SetWindowTextW(form.Control(IdEmail), L"pat@example.org");
  Press({VK_MENU, 'N'});
  ASSERT_EQ(form.CurrentPage(), TPage::AttachFiles);
  const HWND files = form.Control(IdAttachedFiles);
  const std::wstring attached = Files.WriteFile(L"notes.txt", "what I saw");
  ::SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"C:\\gone.png"));
  ::SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(attached.c_str()));
  ::SetFocus(form.Control(IdNext));
  Press({VK_MENU, 'H'});
  EXPECT_TRUE(Focused(form, IdAttachedFiles));
  ::SendMessageW(files, LB_SETSEL, TRUE, 0);
  Press({VK_MENU, 'D'});
  EXPECT_EQ(::SendMessageW(files, LB_GETCOUNT, 0, 0), 1);
  {
    std::optional<std::wstring> pick;
    std::thread cancel([&] { pick = AnswerOwnDialog(L"Please, select file of screen shot (picture)", IDCANCEL, 400); });
    Press({VK_MENU, 'A'});
    cancel.join();
    EXPECT_TRUE(pick.has_value()) << "Add opens the file dialog";
  }
  {
    bool saveAsked = false;
    DWORD start = 1, end = 1, firstLine = 1;
    TDialogDriver preview(L"What will be sent", [&](HWND dialog) {
      const HWND report = ::GetDlgItem(dialog, IdPreviewReport);
      ::SendMessageW(report, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      firstLine = static_cast<DWORD>(::SendMessageW(report, EM_GETFIRSTVISIBLELINE, 0, 0));
      SendKeys({VK_MENU, 'S'});
      saveAsked = AnswerOwnDialog(L"Save a copy of the report", IDCANCEL, 400).has_value();
      SeenWithin([&] { return FindOwnDialog(L"Save a copy of the report") == nullptr; });
      SendKeys({VK_MENU, 'C'});
    });
    Press({VK_MENU, 'P'});
    EXPECT_TRUE(preview.Found());
    EXPECT_TRUE(saveAsked);
    // It opens at the top, nothing selected: a key pressed there replaces nothing.
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(firstLine, 0u);
  }
  Press({VK_MENU, 'N'});
  ASSERT_TRUE(PumpMessagesUntil([&] { return ::IsWindowVisible(form.Control(IdRetry)) != FALSE; }, 60000));
  Take(100);
  {
    std::optional<std::wstring> save;
    std::thread cancel([&] { save = AnswerOwnDialog(L"Save a copy of the support request", IDCANCEL, 400); });
    Press({VK_MENU, 'S'});
    cancel.join();
    EXPECT_TRUE(save.has_value()) << "Save a copy";
  }
  const auto failures = [&] {
    return Occurrences(TextOf(form.Control(IdLog)), L"Error encountered while sending report: ");
  };
  EXPECT_EQ(failures(), 1u);
  Press({VK_MENU, 'R'});
  ASSERT_TRUE(PumpMessagesUntil([&] { return ::IsWindowVisible(form.Control(IdRetry)) && failures() == 2; }, 60000))
      << "Retry sends again";
  const std::wstring archive = KeptArchive(form);
  ASSERT_FALSE(archive.empty()) << WideToUtf8(TextOf(form.Control(IdLog)));
  CloseAsked(form);
  ::DeleteFileW(archive.c_str());
  ::RemoveDirectoryW(archive.substr(0, archive.find_last_of(L'\\')).c_str());
}

// The dialogs' access keys, and Enter in the undo dialog restoring the checked records.
TEST_F(KeyboardTest, TheDialogsTakeTheirAccessKeysAndEnterRestores) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  Open(form, 4);
  ASSERT_TRUE(WaitForScan(form));
  Take(100);
  std::vector<bool> unchecked, checked;
  TDialogDriver findings(L"Registry problems", [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IdFindingsList);
    SendKeys({VK_MENU, 'U'});
    SeenWithin([&] { return ListChecks(list) == std::vector<bool>(2, false); });
    unchecked = ListChecks(list);
    SendKeys({VK_MENU, 'A'});
    SeenWithin([&] { return ListChecks(list) == std::vector<bool>(2, true); });
    checked = ListChecks(list);
    SendKeys({VK_MENU, 'U'});
    SeenWithin([&] { return ListChecks(list) == std::vector<bool>(2, false); });
    SendKeys({VK_MENU, 'O'});
  });
  Press({VK_MENU, 'D'});
  ASSERT_TRUE(findings.Found());
  EXPECT_EQ(unchecked, std::vector<bool>(2, false));
  EXPECT_EQ(checked, std::vector<bool>(2, true));
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 0 of 2 problems chosen") << "OK keeps the choice";
  ListView_SetCheckState(form.Control(IdResults), 0, TRUE);
  NextWithQuestion(form);
  ASSERT_EQ(form.CurrentPage(), TPage::Success);
  ASSERT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()), std::vector<std::wstring>{L"Version"});
  Press({VK_MENU, 'B'});
  Press({VK_MENU, 'B'});
  ASSERT_EQ(form.CurrentPage(), TPage::Default);
  std::wstring said;
  std::vector<bool> allChecked;
  std::wstring saidAgain;
  TDialogDriver undo(L"Undo an earlier repair", [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IdRecordList);
    SendKeys({VK_MENU, 'A'});
    SeenWithin([&] { return ListChecks(list) == std::vector<bool>(2, true); });
    allChecked = ListChecks(list);
    // Enter restores the one left checked; Alt+R the other.
    SetListCheck(list, 1, false);
    SendKeys({VK_RETURN});
    said = AnswerMessageBox(L"Pathmender");
    SeenWithin([&] { return ListChecks(list) == std::vector<bool>(2, false); });
    const auto rows = ListRows(list);
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row][RecordRestoredColumn].empty()) SetListCheck(list, static_cast<int>(row), true);
    SendKeys({VK_MENU, 'R'});
    saidAgain = AnswerMessageBox(L"Pathmender");
    SendKeys({VK_MENU, 'C'});
  });
  Press({VK_MENU, 'U'});
  ASSERT_TRUE(undo.Found());
  EXPECT_EQ(allChecked, std::vector<bool>(2, true));
  EXPECT_EQ(said, L"Records restored: 1.");
  EXPECT_EQ(saidAgain, L"Records restored: 1.");
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()).size(), 3u);
}

}  // namespace

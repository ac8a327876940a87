// The two dialogs of the wizard, worked as a user would: the findings behind
// the "Registry problems" line, and the undo of earlier repairs.
#include "WizardDriver.h"
#include "app/FindingsDialog.h"
#include "app/ListViewRows.h"
#include "app/UndoDialog.h"
#include "common/TextCodec.h"
#include "repair/BackupsManagerUnit.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// True when at least one row is checked. The undo test uses it to wait until a press handled on
// the dialog's thread has taken effect.
bool AnyChecked(const std::vector<bool>& checks) {
  return std::find(checks.begin(), checks.end(), true) != checks.end();
}

// Four findings: the fixture's two values and two more.
class DialogsTest : public WizardTest {
protected:
  // The two extra values are named by paths under the fixture's folder. With the fixture's two
  // values, the scan reports four problems on one line.
  void SetUp() override {
    WizardTest::SetUp();
    Key.SetString(L"", Files.Path() + L"gone-three.ocx", L"");
    Key.SetString(L"", Files.Path() + L"gone-four.sys", L"");
  }

  // The scan's results page, its scan done.
  void ScanIn(TMainForm& form) {
    // Four presses of Next reach the results page and start the scan. The single line is checked
    // only after the scan is done.
    for (int i = 0; i < 4; ++i) Click(form, IdNext);
    ASSERT_TRUE(WaitForScan(form));
    ASSERT_EQ(form.ResultLineCount(), 1);
  }
  // Sorted, so the list compares with Sorted() whatever order the registry gives.
  std::vector<std::wstring> ValueNames() const {
    auto names = RegistryGetValueNames(TRootKey::CurrentUser, Key.Path());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Prefixes every name except Version with the folder path, then sorts. For example,
  // {"gone-two.dll", "Version"} becomes the sorted pair of Files.Path()+"gone-two.dll" and
  // "Version".
  std::vector<std::wstring> Sorted(std::vector<std::wstring> names) const {
    for (auto& name : names)
      if (name != L"Version") name = Files.Path() + name;
    std::sort(names.begin(), names.end());
    return names;
  }
  // A double click on a results line, as the mouse gives it.
  static void DoubleClickLine(TMainForm& form, int line) {
    // The double click lands in the centre of the line's label rectangle, so the list view
    // hit-tests it onto that line.
    const HWND list = form.Control(IdResults);
    RECT place = {};
    ListView_GetItemRect(list, line, &place, LVIR_LABEL);
    ::SendMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON,
                   MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2));
  }
  // The row whose column holds the text, or -1.
  static int RowHolding(const std::vector<std::vector<std::wstring>>& rows, int column, const std::wstring& text) {
    // A substring match, so a description that holds the file name is enough. The first matching
    // row is returned.
    for (size_t row = 0; row < rows.size(); ++row)
      if (rows[row][static_cast<size_t>(column)].find(text) != std::wstring::npos) return static_cast<int>(row);
    return -1;
  }
  // Checks the undo list's records of the named files, restores them, and
  // keeps what the list showed and what the dialog said.
  struct TUndone {
    std::vector<std::vector<std::wstring>> Rows;
    // The defaults are the opposite of what the tests expect, so a driver that never ran fails
    // both checks.
    bool RestoreEnabledBefore = true, RestoreEnabledAfter = false;
    std::wstring Asked;
    std::wstring Said;
    size_t RowsAfter = 0;
    std::vector<std::vector<std::wstring>> RowsShownAfter;
    // Every time, of the record and of its restore, fits its column.
    bool TimesWhole = false;
    std::string PictureFault;
  };
  // Adds the room each cell needs beside its text to the text's width and compares the sum with
  // the column's width. One cut time in any row makes the result false.
  static bool TimesFit(HWND list) {
    // The check box and the cell's margins take about this much beside the first column's text.
    constexpr int boxAndMargins = 32, margins = 12;
    for (int row = 0; row < ListView_GetItemCount(list); ++row)
      for (const auto& [column, room] :
           {std::pair{RecordTimeColumn, boxAndMargins}, std::pair{RecordRestoredColumn, margins}}) {
        const std::wstring text = ListItemText(list, row, column);
        if (ListView_GetStringWidth(list, text.c_str()) + room > ListView_GetColumnWidth(list, column)) return false;
      }
    return true;
  }
  // `replace`: the answer to the question whether to replace what is there again.
  TUndone Undo(TMainForm& form, const std::vector<std::wstring>& files, const std::wstring& picture = {},
               std::optional<int> replace = std::nullopt) {
    // Drives the undo dialog. It reads the list, checks the rows whose description names one of
    // the files, optionally saves a picture and presses Restore. It answers the replace question
    // only when an answer is given, then keeps the message and the list as they stand afterwards
    // before closing.
    TUndone undone;
    TDialogDriver driver(L"Undo an earlier repair", [&](HWND dialog) {
      const HWND list = ::GetDlgItem(dialog, IdRecordList);
      undone.Rows = ListRows(list);
      undone.RestoreEnabledBefore = ::IsWindowEnabled(::GetDlgItem(dialog, IdRestore)) != FALSE;
      // A file with no row is skipped without complaint. Restore should become enabled once any
      // row is checked.
      for (const std::wstring& file : files)
        if (const int row = RowHolding(undone.Rows, RecordDescriptionColumn, file); row >= 0)
          SetListCheck(list, row, true);
      undone.RestoreEnabledAfter = ::IsWindowEnabled(::GetDlgItem(dialog, IdRestore)) != FALSE;
      // An empty picture name skips the picture. Otherwise the saver's fault text is kept, and the
      // tests expect it to be empty.
      if (!picture.empty()) undone.PictureFault = SaveWindowPicture(dialog, PictureFolder() + picture);
      PressButton(dialog, IdRestore);
      // Only when an answer is given is the question awaited and answered with that button. If no
      // question comes, Asked stays empty.
      if (replace) undone.Asked = AnswerOwnDialog(L"Pathmender", *replace, 800).value_or(L"");
      undone.Said = AnswerMessageBox(L"Pathmender");
      // Read after the message is answered, so the list already shows the restore's result.
      undone.RowsShownAfter = ListRows(list);
      undone.RowsAfter = undone.RowsShownAfter.size();
      undone.TimesWhole = TimesFit(list);
      PressButton(dialog, IDCANCEL);
    });
    // The driver is made before the click that opens the dialog, and Found() is checked only after
    // the click returns.
    Click(form, IdUndoLink);
    EXPECT_TRUE(driver.Found());
    return undone;
  }
};

TEST_F(DialogsTest, TheDetailsChooseWhatNextRepairsAndUndoPutsBackExactlyTheCheckedRecords) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  form.Show(SW_SHOW);
  ScanIn(form);
  // All four findings are chosen at first, so the line gives the count without the "of" form.
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 4 problems");
  EXPECT_TRUE(Enabled(form, IdDetails));

  std::vector<std::vector<std::wstring>> rows;
  std::vector<bool> checksBefore, checksAfter;
  std::string pictureFault;
  TDialogDriver details(L"Registry problems", [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IdFindingsList);
    rows = ListRows(list);
    checksBefore = ListChecks(list);
    // Unchecking the finding for gone-two.dll is what keeps that value through the repair below.
    SetListCheck(list, RowHolding(rows, FindingValueColumn, L"gone-two.dll"), false);
    checksAfter = ListChecks(list);
    pictureFault = SaveWindowPicture(dialog, PictureFolder() + L"dialog-1-Findings.bmp");
    PressButton(dialog, IDOK);
  });
  DoubleClickLine(form, 0);
  ASSERT_TRUE(details.Found());

  // Every finding with its key, value, view and why; all checked at first.
  const std::wstring key = L"HKEY_CURRENT_USER\\" + Key.Path();
  std::vector<std::vector<std::wstring>> expected;
  // Each expected row repeats the file path as both the value and the reason.
  for (const wchar_t* name : {L"gone-one.exe", L"gone-two.dll", L"gone-three.ocx", L"gone-four.sys"})
    // Found in the first pass, the other view's: the key is one both views share.
    expected.push_back({key, Files.Path() + name, sizeof(void*) == 8 ? L"32-bit" : L"64-bit", Files.Path() + name});
  // Both sides are sorted because the dialog's own row order is not what this test checks.
  std::sort(expected.begin(), expected.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(checksBefore, std::vector<bool>(4, true));
  EXPECT_EQ(std::count(checksAfter.begin(), checksAfter.end(), true), 3);
  // One finding unchecked turns the text into "3 of 4 problems chosen", while the line itself
  // stays checked.
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 3 of 4 problems chosen");
  EXPECT_TRUE(form.ResultLineChecked(0));
  EXPECT_EQ(pictureFault, "");

  // The repair removes only the three checked values. The store gets one section for each value it
  // removed.
  NextWithQuestion(form);
  EXPECT_EQ(form.CurrentPage(), TPage::Success);
  EXPECT_EQ(ValueNames(), Sorted({L"gone-two.dll", L"Version"}));
  EXPECT_EQ(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().size(), 3u);

  // Two presses of Back lead from the success page to the first page, where the undo link is.
  Click(form, IdBack);
  Click(form, IdBack);
  ASSERT_EQ(form.CurrentPage(), TPage::Default);
  // Two of the three records are checked. gone-two.dll has no record because it was not repaired.
  const TUndone undone = Undo(form, {L"gone-one.exe", L"gone-four.sys"}, L"dialog-2-Undo.bmp");
  // The three records, newest first.
  ASSERT_EQ(undone.Rows.size(), 3u);
  const TBackupsManager store(Store.Path(), TStoreAccess::Read);
  // Rows are newest first, so store index 0, the oldest record, is the last row: row 2 - index.
  // Index 2 is row 0.
  for (int32_t index = 0; index < 3; ++index)
    EXPECT_EQ(undone.Rows[static_cast<size_t>(2 - index)][RecordDescriptionColumn],
              store.ReadRecordExactString(index, L"Desc"));
  for (const auto& row : undone.Rows) {
    EXPECT_FALSE(row[RecordTimeColumn].empty());
    EXPECT_EQ(row[RecordTypeColumn], L"Registry value");
  }
  // Restore starts disabled and becomes enabled only once a record is checked.
  EXPECT_FALSE(undone.RestoreEnabledBefore);
  EXPECT_TRUE(undone.RestoreEnabledAfter);
  EXPECT_EQ(undone.Said, L"Records restored: 2.");
  EXPECT_EQ(undone.PictureFault, "");
  EXPECT_TRUE(undone.TimesWhole) << "a time is cut in its column";
  // Exactly the two checked values come back, and gone-three.ocx stays removed.
  EXPECT_EQ(ValueNames(), Sorted({L"gone-one.exe", L"gone-two.dll", L"gone-four.sys", L"Version"}));
  // Restored records stay in the store.
  EXPECT_EQ(undone.RowsAfter, 3u);
  EXPECT_EQ(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().size(), 3u);
}

TEST_F(DialogsTest, NoCheckedFindingLeavesTheLineUncheckedAndCancelKeepsTheChoice) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  ScanIn(form);
  std::vector<bool> checksWhenOpenedAgain;
  {
    TDialogDriver uncheck(L"Registry problems", [](HWND dialog) {
      // Uncheck all followed by OK stores the empty choice. The line goes unchecked and reads "0
      // of 4".
      PressButton(dialog, IdUncheckAll);
      PressButton(dialog, IDOK);
    });
    Click(form, IdDetails);
    ASSERT_TRUE(uncheck.Found());
  }
  EXPECT_FALSE(form.ResultLineChecked(0));
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 0 of 4 problems chosen");
  {
    TDialogDriver cancel(L"Registry problems", [&](HWND dialog) {
      checksWhenOpenedAgain = ListChecks(::GetDlgItem(dialog, IdFindingsList));
      PressButton(dialog, IdCheckAll);
      // Check all followed by Cancel must not change the stored choice, as the line checked below
      // shows.
      PressButton(dialog, IDCANCEL);
    });
    Click(form, IdDetails);
    ASSERT_TRUE(cancel.Found());
  }
  EXPECT_EQ(checksWhenOpenedAgain, std::vector<bool>(4, false));
  EXPECT_FALSE(form.ResultLineChecked(0));
  // The answer is set up before the click. With nothing chosen, Next shows a message and stays on
  // Results. All five values, the four findings and Version, remain, and no backup is written.
  TMessageBoxAnswer nothing(L"Pathmender", IDOK);
  Click(form, IdNext);
  EXPECT_TRUE(nothing.Answered());
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  EXPECT_EQ(ValueNames().size(), 5u);
  EXPECT_TRUE(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().empty());
}

TEST_F(DialogsTest, TheLinesOwnCheckBoxChoosesAllOfItsFindingsOrNone) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  ScanIn(form);
  // Toggling the line's own check box rewrites its text: off gives "0 of 4", and on brings back
  // all four without the "of" form.
  ListView_SetCheckState(form.Control(IdResults), 0, FALSE);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 0 of 4 problems chosen");
  ListView_SetCheckState(form.Control(IdResults), 0, TRUE);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 4 problems");
  std::vector<bool> checks;
  TDialogDriver look(L"Registry problems", [&](HWND dialog) {
    checks = ListChecks(::GetDlgItem(dialog, IdFindingsList));
    PressButton(dialog, IDCANCEL);
  });
  Click(form, IdDetails);
  ASSERT_TRUE(look.Found());
  EXPECT_EQ(checks, std::vector<bool>(4, true));
}

// Ctrl+A selects every row; space, the list's own key, toggles the focused one.
// The findings dialog grows as the user drags it: the list with it, the
// buttons kept to their edges; its size is kept for the next opening; a
// row's whole texts show on hover.
TEST_F(DialogsTest, TheFindingsDialogGrowsKeepsItsSizeAndShowsWholeRows) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  ScanIn(form);
  const auto place = [](HWND dialog, int id) { return PlaceIn(dialog, ::GetDlgItem(dialog, id)); };
  RECT list = {}, grownList = {}, ok = {}, grownOk = {}, checkAll = {}, grownCheckAll = {}, outer = {}, reopened = {};
  std::wstring tip;
  TDialogDriver grow(L"Registry problems", [&](HWND dialog) {
    // Places are taken relative to the dialog, before and after growing its outer size by 200
    // across and 100 down.
    list = place(dialog, IdFindingsList), ok = place(dialog, IDOK), checkAll = place(dialog, IdCheckAll);
    ::GetWindowRect(dialog, &outer);
    ::SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left + 200, outer.bottom - outer.top + 100,
                   SWP_NOMOVE | SWP_NOZORDER);
    grownList = place(dialog, IdFindingsList), grownOk = place(dialog, IDOK);
    grownCheckAll = place(dialog, IdCheckAll);
    ::GetWindowRect(dialog, &outer);
    wchar_t text[1024] = {};
    NMLVGETINFOTIPW info = {};
    // An info-tip request is sent to the dialog as if it came from the list. It asks for row 0's
    // whole text, limited to 1024 characters.
    info.hdr = {::GetDlgItem(dialog, IdFindingsList), IdFindingsList, LVN_GETINFOTIPW};
    info.pszText = text;
    info.cchTextMax = 1024;
    info.iItem = 0;
    ::SendMessageW(dialog, WM_NOTIFY, IdFindingsList, reinterpret_cast<LPARAM>(&info));
    tip = text;
    PressButton(dialog, IDCANCEL);
  });
  Click(form, IdDetails);
  ASSERT_TRUE(grow.Found());
  // The list grows by the whole amount. OK follows the right and bottom edges, while Check all
  // only moves down and stays at the left.
  EXPECT_EQ(grownList.right - grownList.left, list.right - list.left + 200);
  EXPECT_EQ(grownList.bottom - grownList.top, list.bottom - list.top + 100);
  EXPECT_EQ(grownOk.left, ok.left + 200);
  EXPECT_EQ(grownOk.top, ok.top + 100);
  EXPECT_EQ(grownCheckAll.left, checkAll.left);
  EXPECT_EQ(grownCheckAll.top, checkAll.top + 100);
  // The tip starts with the full key and a line break, and a later line holds a path under the
  // fixture's folder.
  EXPECT_EQ(tip.rfind(L"HKEY_CURRENT_USER\\" + Key.Path() + L"\r\n", 0), 0u) << WideToUtf8(tip);
  EXPECT_NE(tip.find(L"\r\n" + Files.Path() + L"gone-"), std::wstring::npos) << WideToUtf8(tip);

  // The second opening must come back at the grown outer size.
  TDialogDriver again(L"Registry problems", [&](HWND dialog) {
    ::GetWindowRect(dialog, &reopened);
    PressButton(dialog, IDCANCEL);
  });
  Click(form, IdDetails);
  ASSERT_TRUE(again.Found());
  EXPECT_EQ(reopened.right - reopened.left, outer.right - outer.left);
  EXPECT_EQ(reopened.bottom - reopened.top, outer.bottom - outer.top);
}

TEST_F(DialogsTest, TheListsKeysWork) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  form.Show(SW_SHOW);
  ScanIn(form);
  int selected = 0;
  std::vector<bool> checks;
  TDialogDriver keys(L"Registry problems", [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IdFindingsList);
    // Ctrl held for the dialog's thread: the two threads share one keyboard state while attached.
    const DWORD dialogThread = ::GetWindowThreadProcessId(dialog, nullptr);
    ::AttachThreadInput(::GetCurrentThreadId(), dialogThread, TRUE);
    BYTE state[256] = {};
    ::GetKeyboardState(state);
    // The high bit marks the key as down in the state the list reads.
    state[VK_CONTROL] = 0x80;
    ::SetKeyboardState(state);
    ::SendMessageW(list, WM_KEYDOWN, 'A', 0);
    // Ctrl is released and the threads are detached before the space key, so space arrives without
    // Ctrl.
    state[VK_CONTROL] = 0;
    ::SetKeyboardState(state);
    ::AttachThreadInput(::GetCurrentThreadId(), dialogThread, FALSE);
    // Counted before space is pressed. All four rows should be selected.
    selected = static_cast<int>(ListView_GetSelectedCount(list));
    ::SendMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    ::SendMessageW(list, WM_KEYUP, VK_SPACE, 0);
    checks = ListChecks(list);
    PressButton(dialog, IDOK);
  });
  Click(form, IdDetails);
  ASSERT_TRUE(keys.Found());
  EXPECT_EQ(selected, 4);
  EXPECT_EQ(checks, (std::vector<bool>{false, true, true, true}));
  // The toggled check is carried to the line by OK, giving "3 of 4".
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 3 of 4 problems chosen");
}

// A click on a heading sorts by that column, a second one the other way round.
TEST_F(DialogsTest, AColumnHeadingSortsTheRows) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  ScanIn(form);
  std::vector<std::wstring> ascending, descending;
  TDialogDriver sort(L"Registry problems", [&](HWND dialog) {
    const HWND list = ::GetDlgItem(dialog, IdFindingsList);
    const auto values = [&] {
      std::vector<std::wstring> column;
      for (const auto& row : ListRows(list)) column.push_back(row[FindingValueColumn]);
      return column;
    };
    // A heading click is imitated as an LVN_COLUMNCLICK notification for the value column. Sending
    // it twice should reverse the order.
    NMLISTVIEW click = {};
    click.hdr = {list, static_cast<UINT_PTR>(IdFindingsList), LVN_COLUMNCLICK};
    click.iSubItem = FindingValueColumn;
    ::SendMessageW(dialog, WM_NOTIFY, IdFindingsList, reinterpret_cast<LPARAM>(&click));
    ascending = values();
    ::SendMessageW(dialog, WM_NOTIFY, IdFindingsList, reinterpret_cast<LPARAM>(&click));
    descending = values();
    PressButton(dialog, IDCANCEL);
  });
  Click(form, IdDetails);
  ASSERT_TRUE(sort.Found());
  // Sorted puts the folder in front of each name, so the expected ascending order is the order of
  // full paths.
  const std::vector<std::wstring> expected =
      Sorted({L"gone-four.sys", L"gone-one.exe", L"gone-three.ocx", L"gone-two.dll"});
  EXPECT_EQ(ascending, expected);
  EXPECT_EQ(descending, std::vector<std::wstring>(expected.rbegin(), expected.rend()));
}

TEST_F(DialogsTest, ARecordThatCannotBeRestoredIsNamedWithWhyAndTheOthersAreRestored) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  ScanIn(form);
  // With all four chosen, the repair removes every finding and leaves only Version.
  NextWithQuestion(form);
  ASSERT_EQ(form.CurrentPage(), TPage::Success);
  ASSERT_EQ(ValueNames(), Sorted({L"Version"}));
  // The data file of the record of gone-two.dll is lost.
  int32_t damaged = -1;
  {
    const TBackupsManager store(Store.Path(), TStoreAccess::Read);
    // Finds the record of gone-two.dll by its description. If several records matched, the last
    // index found would be kept.
    for (int32_t index = 0; index < static_cast<int32_t>(store.Sections().size()); ++index)
      if (store.ReadRecordExactString(index, L"Desc").find(L"gone-two.dll") != std::wstring::npos) damaged = index;
    ASSERT_GE(damaged, 0);
    // Deleting the record's data file leaves the record listed but unable to be restored.
    ASSERT_TRUE(::DeleteFileW((*store.ExistingRecordFolder(damaged) + L"backuped_value.dat").c_str()));
  }
  Click(form, IdBack);
  Click(form, IdBack);
  // All four records are checked. Three are restored, and the message names the failed one by
  // index and file.
  const TUndone undone = Undo(form, {L"gone-one.exe", L"gone-two.dll", L"gone-three.ocx", L"gone-four.sys"});
  EXPECT_EQ(undone.Said.find(L"Records restored: 3."), 0u) << undone.Said;
  EXPECT_NE(undone.Said.find(L"Records that could not be restored: 1."), std::wstring::npos) << undone.Said;
  EXPECT_NE(undone.Said.find(L"gone-two.dll"), std::wstring::npos) << undone.Said;
  EXPECT_NE(undone.Said.find(L"Record " + std::to_wstring(damaged) + L" cannot be restored: "), std::wstring::npos)
      << undone.Said;
  EXPECT_EQ(ValueNames(), Sorted({L"gone-one.exe", L"gone-three.ocx", L"gone-four.sys", L"Version"}));
}

// Undo never overwrites what is there again unasked, and shows what it restored.
TEST_F(DialogsTest, UndoAsksBeforeItReplacesAndShowsWhatWasRestored) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  ScanIn(form);
  NextWithQuestion(form);
  ASSERT_EQ(form.CurrentPage(), TPage::Success);
  Click(form, IdBack);
  Click(form, IdBack);
  const std::wstring again = Files.Path() + L"gone-one.exe";
  // Sets a value with the same name as a removed one but other data, so restoring gone-one.exe
  // would replace it.
  Key.SetString(L"", again, L"newer");

  // No is the answer to the replace question. gone-two.dll is restored, and gone-one.exe stays
  // "newer".
  const TUndone refused = Undo(form, {L"gone-one.exe", L"gone-two.dll"}, {}, IDNO);
  EXPECT_NE(refused.Asked.find(L"Records that would overwrite what is there again with other data: 1."),
            std::wstring::npos)
      << refused.Asked;
  EXPECT_NE(refused.Asked.find(L"gone-one.exe"), std::wstring::npos) << refused.Asked;
  EXPECT_EQ(refused.Said.find(L"Records restored: 1."), 0u) << refused.Said;
  EXPECT_NE(refused.Said.find(L"exists again with other data"), std::wstring::npos) << refused.Said;
  EXPECT_EQ(RegistryReadString(TRootKey::CurrentUser, Key.Path(), again), L"newer");
  // After the refusal, only the row of gone-two.dll shows a restore time.
  for (const auto& row : refused.RowsShownAfter)
    EXPECT_EQ(row[RecordRestoredColumn].empty(),
              row[RecordDescriptionColumn].find(L"gone-two.dll") == std::wstring::npos)
        << row[RecordDescriptionColumn];

  // Yes lets the record's empty data replace the newer value.
  const TUndone replaced = Undo(form, {L"gone-one.exe"}, {}, IDYES);
  EXPECT_EQ(replaced.Said, L"Records restored: 1.");
  EXPECT_EQ(RegistryReadString(TRootKey::CurrentUser, Key.Path(), again), L"");
  // What was there is a record of its own, listed first.
  ASSERT_EQ(replaced.RowsAfter, 5u);
  EXPECT_NE(replaced.RowsShownAfter[0][RecordDescriptionColumn].find(L"gone-one.exe"), std::wstring::npos);
  EXPECT_TRUE(replaced.RowsShownAfter[0][RecordRestoredColumn].empty());
}

// An empty store says there is nothing to undo; "Check all" checks the
// records that wait and leaves the ones restored before.
TEST_F(DialogsTest, UndoSaysWhenThereIsNothingAndCheckAllTakesTheWaitingRecords) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  // Opens the undo dialog once and returns its text, whether Check all is enabled, the checks and
  // the rows. When checkAll is true, it presses Check all first.
  const auto look = [&](bool checkAll) {
    std::wstring text;
    bool checkAllEnabled = false;
    std::vector<bool> checks;
    std::vector<std::vector<std::wstring>> rows;
    TDialogDriver driver(L"Undo an earlier repair", [&](HWND dialog) {
      text = TextOf(::GetDlgItem(dialog, IdUndoText));
      checkAllEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IdUndoCheckAll)) != FALSE;
      if (checkAll) PressButton(dialog, IdUndoCheckAll);
      // The press is taken on the dialog's thread: wait for it there.
      for (int i = 0; i < 100 && checkAll && !AnyChecked(ListChecks(::GetDlgItem(dialog, IdRecordList))); ++i)
        ::Sleep(20);
      checks = ListChecks(::GetDlgItem(dialog, IdRecordList));
      rows = ListRows(::GetDlgItem(dialog, IdRecordList));
      PressButton(dialog, IDCANCEL);
    });
    Click(form, IdUndoLink);
    EXPECT_TRUE(driver.Found());
    return std::tuple{text, checkAllEnabled, checks, rows};
  };
  // Before any repair the store is empty. The dialog says so, and Check all is disabled.
  const auto [emptyText, emptyCheckAll, noChecks, noRows] = look(false);
  EXPECT_EQ(emptyText, L"There is nothing to undo: no repair has saved a backup yet.");
  EXPECT_FALSE(emptyCheckAll);
  EXPECT_TRUE(noRows.empty());

  ScanIn(form);
  NextWithQuestion(form);
  Click(form, IdBack);
  Click(form, IdBack);
  // One record is restored first, so the list holds both a restored record and records that wait.
  ASSERT_EQ(Undo(form, {L"gone-two.dll"}).Said, L"Records restored: 1.");
  const auto [text, checkAllEnabled, checks, rows] = look(true);
  EXPECT_EQ(text, L"Check the repairs to undo and click Restore. What each of them removed or changed is put back.");
  EXPECT_TRUE(checkAllEnabled);
  ASSERT_EQ(rows.size(), 4u);
  for (size_t row = 0; row < rows.size(); ++row) {
    EXPECT_FALSE(rows[row][RecordTimeColumn].empty());
    // Check all checks exactly the rows that have no restore time.
    EXPECT_EQ(checks[row], rows[row][RecordRestoredColumn].empty()) << WideToUtf8(rows[row][RecordDescriptionColumn]);
  }
}

TEST_F(DialogsTest, ADamagedStoreIsNamedAndTheUndoListStaysEmpty) {
  TTempFolder damaged;
  damaged.WriteFile(L"backups.ini", "[Count]\r\n[0]\r\nType=T\r\n[0]\r\nType=T\r\n");
  TWizardSettings settings = Settings(false);
  settings.StoreFolder = damaged.Path();
  TMainForm form(::GetModuleHandleW(nullptr), std::move(settings));
  // The start values are the opposite of what the test expects, so a driver that never ran fails.
  size_t rows = 99;
  bool restoreEnabled = true;
  // The error box that comes up when the dialog opens is answered OK, and its text is kept.
  TMessageBoxAnswer error(L"Pathmender", IDOK);
  TDialogDriver driver(L"Undo an earlier repair", [&](HWND dialog) {
    rows = ListRows(::GetDlgItem(dialog, IdRecordList)).size();
    restoreEnabled = ::IsWindowEnabled(::GetDlgItem(dialog, IdRestore)) != FALSE;
    PressButton(dialog, IDCANCEL);
  });
  Click(form, IdUndoLink);
  ASSERT_TRUE(driver.Found());
  EXPECT_NE(error.Text().find(L"line 4"), std::wstring::npos) << WideToUtf8(error.Text());
  EXPECT_EQ(rows, 0u);
  EXPECT_FALSE(restoreEnabled);
}

}  // namespace

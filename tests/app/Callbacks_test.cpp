// Errors thrown in our code while the system calls it back must end at our
// own catch: the 32-bit build's unwinder cannot cross the system's frames and
// would end the program there. The dialog and sort procedures throw here, the
// window procedure in MainForm_test, a thread's entry in Thread_test and
// libcurl's callbacks in PostReportInet_test, in both builds.
#include "WizardDriver.h"
#include "app/ListViewRows.h"
#include "app/ModalDialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr int IdThrow = 100;
constexpr int IdList = 101;

const TControlRow ThrowingRows[] = {
    {TPage::None, TControlKind::ReportList, IdList, 10, 10, 200, 100, TTextId::None},
    {TPage::None, TControlKind::Button, IdThrow, 10, 120, 80, 25, TTextId::RestoreButton},
    {TPage::None, TControlKind::DefaultButton, IDCANCEL, 100, 120, 80, 25, TTextId::CloseButton},
};
const TDialogLayout ThrowingLayout{TTextId::UndoCaption, 220, 160, ThrowingRows};

// A dialog whose button and whose list's sort fail.
class TThrowingDialog : public TModalDialog {
public:
  TThrowingDialog() : TModalDialog(ThrowingLayout) {}
  int Presses = 0;

private:
  void Initialize() override {
    AddListColumns(Control(IdList), {{TTextId::UndoCaption, 150}});
    for (int row = 0; row < 3; ++row) AddListRow(Control(IdList), {std::to_wstring(row)}, row, false);
  }
  void Command(int id) override {
    if (id == IDCANCEL) return End(IDCANCEL);
    ++Presses;
    // Through the system's sort, whose comparisons call our order back.
    SortListRowsBy(Control(IdList), [](LPARAM, LPARAM) -> int { throw std::runtime_error("the order failed"); });
  }
  LRESULT Notify(NMHDR&) override { return 0; }
};

TEST(CallbackTest, AnErrorInADialogAndInTheSortItStartsIsShownAndTheDialogGoesOn) {
  TThrowingDialog dialog;
  std::wstring shown;
  TDialogDriver driver(L"Undo an earlier repair", [&](HWND window) {
    PressButton(window, IdThrow);
    shown = AnswerMessageBox(L"Pathmender");
    PressButton(window, IDCANCEL);
  });
  EXPECT_EQ(dialog.ShowModal(nullptr), IDCANCEL);
  ASSERT_TRUE(driver.Found());
  EXPECT_EQ(dialog.Presses, 1);
  EXPECT_NE(shown.find(L"the order failed"), std::wstring::npos) << shown;
}

// A list view of its own, outside any dialog, for the sort's own contract.
class SortTest : public ::testing::Test {
protected:
  void SetUp() override {
    const INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
    FList.Reset(::CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 200, 100, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(FList);
    AddListColumns(List(), {{TTextId::UndoCaption, 150}});
    for (int row = 0; row < 5; ++row) AddListRow(List(), {std::to_wstring(row)}, row, false);
  }
  HWND List() const { return FList.Get(); }
  std::vector<LPARAM> Order() const {
    std::vector<LPARAM> order;
    for (int row = 0; row < ListView_GetItemCount(List()); ++row) order.push_back(ListItemData(List(), row));
    return order;
  }

private:
  TWindowHandle FList;
};

TEST_F(SortTest, AFailingOrderIsRaisedToTheCallerOnceAndKeepsEveryRow) {
  int calls = 0;
  EXPECT_THROW(SortListRowsBy(List(),
                              [&](LPARAM, LPARAM) -> int {
                                ++calls;
                                throw std::runtime_error("the order failed");
                              }),
               std::runtime_error);
  EXPECT_EQ(calls, 1);  // not asked again once it failed
  std::vector<LPARAM> rows = Order();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<LPARAM>{0, 1, 2, 3, 4}));
  // The next sort is not refused for the earlier error.
  SortListRowsBy(List(), [](LPARAM a, LPARAM b) { return a > b ? -1 : a < b ? 1 : 0; });
  EXPECT_EQ(Order(), (std::vector<LPARAM>{4, 3, 2, 1, 0}));
}

}  // namespace

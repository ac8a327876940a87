// The wizard window, driven through its controls as a user would.
#include "WizardDriver.h"
#include "core/Logger.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"

#include "app/PreviewDialog.h"
#include "common/FileIO.h"
#include "support/ArchiveEntries.h"
#include "support/DeliveryServers.h"
#include "support/PlantedFinding.h"

#include <thread>

namespace {

TEST_F(WizardTest, PagesForwardAndBackWithTheirButtons) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  form.Show(SW_SHOW);
  // The title bar shows the program's own icon, large and small.
  EXPECT_NE(::SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(form.Handle(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(form.CurrentPage(), TPage::Default);
  EXPECT_FALSE(Enabled(form, IdBack));
  EXPECT_TRUE(Visible(form, IdWelcomeTitle));
  Click(form, IdNext);
  EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
  EXPECT_FALSE(Visible(form, IdWelcomeTitle));
  // A radio choice and typed text survive going back and forth.
  Click(form, IdCannotFindModule);
  Click(form, IdNext);
  EXPECT_EQ(form.CurrentPage(), TPage::WhenHappen);
  Click(form, IdNext);
  EXPECT_EQ(form.CurrentPage(), TPage::InfoFromUser);
  ::SetWindowTextW(form.Control(IdUserInfo), L"The specified module could not be found.");
  Click(form, IdBack);
  Click(form, IdBack);
  EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
  EXPECT_EQ(::SendMessageW(form.Control(IdCannotFindModule), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(::SendMessageW(form.Control(IdWindowsCannotFind), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  Click(form, IdNext);
  Click(form, IdNext);
  EXPECT_EQ(::GetWindowTextLengthW(form.Control(IdUserInfo)), 40);
  Click(form, IdNext);
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  ASSERT_TRUE(WaitForScan(form));
  ASSERT_EQ(form.ResultLineCount(), 1);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 2 problems");  // two values, each once for both views
  EXPECT_TRUE(form.ResultLineChecked(0));
  // The page says the scan is over and what Next does.
  EXPECT_EQ(TextOf(form.Control(IdScanDescription)),
            L"The scan is finished. Problems found: 2. Click Next to repair the checked lines; you are asked first, "
            L"and a backup of everything repaired is saved.");
  const std::wstring question = NextWithQuestion(form);
  EXPECT_EQ(question.rfind(L"Problems to repair: 2.", 0), 0u) << WideToUtf8(question);
  EXPECT_NE(question.find(L"\"Undo an earlier repair\" on the first page puts it back."), std::wstring::npos);
  EXPECT_EQ(question.find(L"go whole"), std::wstring::npos) << "no key goes whole";
  EXPECT_EQ(form.CurrentPage(), TPage::Success);
  EXPECT_EQ(TextOf(form.Control(IdSuccessTitle)), L"Pathmender successfully resolved your problem. ");
  EXPECT_EQ(TextOf(form.Control(IdSuccessTally)),
            L"Repaired: 2. Could not be repaired: 0. Not chosen, left as they are: 0.");
  EXPECT_TRUE(Visible(form, IdFinish));
  EXPECT_FALSE(Visible(form, IdNext));
  EXPECT_FALSE(Visible(form, IdCancel));
  EXPECT_TRUE(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()) == std::vector<std::wstring>{L"Version"});
  EXPECT_EQ(TBackupsManager(Store.Path()).Sections().size(), 2u);
  Click(form, IdBack);
  EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
}

TEST_F(WizardTest, GoingBackScansAgainWithOnlyTheNewFindings) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 2 problems");
  Key.SetString(L"", Files.Path() + L"gone-three.ocx", L"");
  Click(form, IdBack);
  Click(form, IdNext);
  // While the new scan runs, the page's own words again.
  EXPECT_EQ(TextOf(form.Control(IdScanDescription)),
            L"Pathmender is scanning your computer for the possible reasons of your problem. Please, be patient.");
  ASSERT_TRUE(WaitForScan(form));
  ASSERT_EQ(form.ResultLineCount(), 1);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 3 problems");
}

TEST_F(WizardTest, EscDuringARepairRunDoesNothing) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  // Esc comes once the run started: it is taken while the run lets the window process its messages.
  std::thread agree([&form] {
    AnswerOwnDialog(L"Pathmender", IDYES, 400);
    ::PostMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  });
  // A run that fails says why in a box of its own: answered, so that the
  // test fails with the reason instead of waiting on the box.
  TMessageBoxAnswer failure(L"Pathmender", IDOK);
  Click(form, IdNext);
  agree.join();
  PumpMessagesUntil([] { return false; }, 300);
  EXPECT_FALSE(failure.Answered()) << WideToUtf8(failure.Text());
  EXPECT_EQ(form.CurrentPage(), TPage::Success);
  EXPECT_NE(form.Handle(), nullptr);
}

// Next with no line checked says so and repairs nothing; a No to the
// question leaves everything as it was too.
TEST_F(WizardTest, NothingIsRepairedUnchosenOrUnasked) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  ListView_SetCheckState(form.Control(IdResults), 0, FALSE);
  {
    TMessageBoxAnswer told(L"Pathmender", IDOK);
    Click(form, IdNext);
    ASSERT_TRUE(told.Answered());
    EXPECT_EQ(told.Text().rfind(L"No line is checked, so nothing was repaired.", 0), 0u) << WideToUtf8(told.Text());
  }
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  ListView_SetCheckState(form.Control(IdResults), 0, TRUE);
  NextWithQuestion(form, IDNO);
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 2 problems");
  EXPECT_TRUE(form.ResultLineChecked(0));
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()).size(), 3u);
  EXPECT_TRUE(TBackupsManager(Store.Path()).Sections().empty());
}

TEST_F(WizardTest, TheFixedChecksLinesStandAboveTheScanGroupAndAreRepairedWithABackup) {
  // A system of the test's own in which the checks find one bent open command.
  TTestKey system;
  TTempFolder folders;
  system.SetString(L"HKCR\\exefile\\shell\\Open\\Command", L"", L"notepad.exe %1");
  const std::wstring service = L"SYSTEM\\CurrentControlSet\\Services\\GoneTool";
  system.SetString(L"HKLM\\" + service, L"ImagePath", L"C:\\Gone\\tool.exe");
  TCheckSettings checks;
  checks.ClassesRoot = {TRootKey::CurrentUser, system.Path() + L"\\HKCR\\"};
  checks.LocalMachine = {TRootKey::CurrentUser, system.Path() + L"\\HKLM\\"};
  checks.SystemFolder = folders.Path().substr(0, folders.Path().size() - 1);
  checks.WindowsFolder = checks.SystemFolder;
  for (const wchar_t* program : {L"regsvr32.exe", L"rundll32.exe", L"msconfig.exe", L"spoolsv.exe"})
    folders.WriteFile(program, "MZ");
  TWizardSettings settings = Settings();
  settings.Checks = [checks](const TProblemSink& add) { RunScanTimeChecks(checks, add); };
  TMainForm form(::GetModuleHandleW(nullptr), settings);
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  ASSERT_EQ(form.ResultLineCount(), 3);
  EXPECT_EQ(form.ResultLineText(0).rfind(L"Invalid data of  = \"notepad.exe %1\"", 0), 0u) << form.ResultLineText(0);
  const std::wstring serviceKey = L"HKEY_CURRENT_USER\\" + system.Path() + L"\\HKLM\\" + service;
  EXPECT_EQ(form.ResultLineText(1).rfind(serviceKey, 0), 0u) << form.ResultLineText(1);
  EXPECT_EQ(form.ResultLineText(2), L"Registry problems: 2 problems");
  // The question says which keys go whole.
  const std::wstring question = NextWithQuestion(form);
  EXPECT_EQ(question.rfind(L"Problems to repair: 4.", 0), 0u) << WideToUtf8(question);
  EXPECT_NE(question.find(L"These keys go whole, with every key and value below them:\r\n  " + serviceKey),
            std::wstring::npos)
      << WideToUtf8(question);
  EXPECT_EQ(form.CurrentPage(), TPage::Success);
  EXPECT_EQ(RegistryReadString(TRootKey::CurrentUser, system.Path() + L"\\HKCR\\exefile\\shell\\Open\\Command", L""),
            L"\"%1\" %*");
  EXPECT_FALSE(system.Exists(L"HKLM\\" + service));
  // Each value of the group, the service's key and the open command have a record.
  const TBackupsManager store(Store.Path(), TStoreAccess::Read);
  ASSERT_EQ(store.Sections().size(), 4u);
  std::vector<std::wstring> types;
  for (int32_t record = 0; record < 4; ++record) types.push_back(store.ReadRecordString(record, L"Type"));
  EXPECT_EQ(std::count(types.begin(), types.end(), L"TRegKeyProduct"), 1) << WideToUtf8(types[2]);
  EXPECT_EQ(std::count(types.begin(), types.end(), L"TRegStrDataProduct"), 1);
}

TEST_F(WizardTest, AFailingRepairKeepsItsLineAndDoesNotShowSuccess) {
  // The store's temporary file cannot be written, as on a full disk.
  ::CreateDirectoryW((Store.Path() + L"backups.ini.new").c_str(), nullptr);
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  TMessageBoxAnswer answer(L"Pathmender", IDOK);
  NextWithQuestion(form);
  EXPECT_TRUE(answer.Answered());
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  ASSERT_EQ(form.ResultLineCount(), 1);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 2 problems");  // all of them are left
  EXPECT_TRUE(form.ResultLineChecked(0));
  EXPECT_TRUE(Enabled(form, IdNext));
  EXPECT_EQ(TextOf(form.Control(IdScanDescription)),
            L"Repaired: 0. Could not be repaired: 2. Not chosen, left as they are: 0. What could not be repaired is "
            L"still checked: click Next to try it again.");
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()).size(), 3u);
}

// An error that reaches the window's message handling is shown, and the
// window goes on: it can scan again and close.
TEST_F(WizardTest, AScannerThatCannotBeBuiltIsShownAndTheWindowScansAgain) {
  TWizardSettings settings = Settings();
  auto attempts = std::make_shared<int>(0);
  settings.Scanners.push_back([attempts]() -> std::unique_ptr<TScanner> {
    if ((*attempts)++ == 0) throw EWin32Error(ERROR_ACCESS_DENIED, L"RegOpenKeyExW", L"HKLM\\Planted");
    class TIdleScanner : public TScanner {
      void Scan() override {}
    };
    return std::make_unique<TIdleScanner>();
  });
  TMainForm form(::GetModuleHandleW(nullptr), settings);
  form.Show(SW_SHOW);
  for (int i = 0; i < 3; ++i) Click(form, IdNext);
  {
    TMessageBoxAnswer answer(L"Pathmender", IDOK);
    Click(form, IdNext);  // the scanners are built here
    ASSERT_TRUE(answer.Answered());
    EXPECT_NE(answer.Text().find(L"RegOpenKeyExW failed on HKLM\\Planted"), std::wstring::npos) << answer.Text();
  }
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  EXPECT_FALSE(form.ScanRunning());
  Click(form, IdBack);
  Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  ASSERT_EQ(form.ResultLineCount(), 1);
  EXPECT_EQ(form.ResultLineText(0), L"Registry problems: 2 problems");
  CloseAsked(form);
}

TEST_F(WizardTest, AnUnexpectedErrorDuringTheRepairKeepsItsLineAndTheButtonsComeBack) {
  // Raises what no part of the repair expects, not even as a standard error.
  class TBrokenProblem : public TPlantedFinding {
  public:
    TBrokenProblem() : TPlantedFinding(L"Broken problem") {}
    TExpected<void> Fix(TAccessListJournal&) override { throw 42; }
  };
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  form.Show(SW_SHOW);
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  form.AddProblem(std::make_unique<TBrokenProblem>());  // below the group: repaired first
  {
    TMessageBoxAnswer answer(L"Pathmender", IDOK);
    NextWithQuestion(form);
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(answer.Text().rfind(L"Problems that could not be repaired: 1. They are still checked in the list.", 0),
              0u)
        << answer.Text();
    // Named, with why.
    EXPECT_NE(answer.Text().find(L"\nBroken problem: An unexpected error occurred."), std::wstring::npos)
        << answer.Text();
    // Where the backups are, and the way back.
    EXPECT_NE(answer.Text().find(L"A backup of everything that was repaired is kept in " + Store.Path() +
                                 L". \"Undo an earlier repair\" on the first page puts it back."),
              std::wstring::npos)
        << answer.Text();
  }
  EXPECT_EQ(form.CurrentPage(), TPage::Results);
  ASSERT_EQ(form.ResultLineCount(), 1);
  EXPECT_EQ(form.ResultLineText(0), L"Broken problem");
  EXPECT_EQ(RegistryGetValueNames(TRootKey::CurrentUser, Key.Path()).size(), 1u);  // the group was repaired
  for (int id : {IdNext, IdBack, IdCancel}) EXPECT_TRUE(Enabled(form, id)) << id;
  // One of the three found is left, and the page says so.
  EXPECT_EQ(TextOf(form.Control(IdScanDescription))
                .rfind(L"Repaired: 2. Could not be repaired: 1. Not chosen, left as they are: 0.", 0),
            0u);
  CloseAsked(form);
}

TEST_F(WizardTest, AnEmptyScanLeadsToTheSupportRequestAndItsNameRule) {
  TMainForm form(::GetModuleHandleW(nullptr), Settings(false));
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(PumpMessagesUntil([&] { return form.CurrentPage() == TPage::Failed; }, 30000));
  ::SetWindowTextW(form.Control(IdName), L"Pat");
  {
    TMessageBoxAnswer answer(L"Pathmender", IDOK);
    Click(form, IdNext);
    EXPECT_TRUE(answer.Answered());
  }
  EXPECT_EQ(form.CurrentPage(), TPage::Failed);
  // An address the answer cannot reach is refused as an empty one is.
  for (const wchar_t* unreachable : {L" ", L"pat", L"pat@example"}) {
    ::SetWindowTextW(form.Control(IdEmail), unreachable);
    TMessageBoxAnswer answer(L"Pathmender", IDOK);
    Click(form, IdNext);
    EXPECT_TRUE(answer.Answered()) << WideToUtf8(unreachable);
    EXPECT_EQ(form.CurrentPage(), TPage::Failed) << WideToUtf8(unreachable);
  }
  ::SetWindowTextW(form.Control(IdEmail), L"pat@example.org");
  Click(form, IdNext);
  EXPECT_EQ(form.CurrentPage(), TPage::AttachFiles);
  EXPECT_TRUE(Enabled(form, IdNext));
  // Selected attachments go; the list keeps the rest while the user moves between pages.
  HWND files = form.Control(IdAttachedFiles);
  for (const wchar_t* path : {L"C:\\a.png", L"C:\\b.png", L"C:\\c.png"})
    ::SendMessageW(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
  ::SendMessageW(files, LB_SETSEL, TRUE, 0);
  ::SendMessageW(files, LB_SETSEL, TRUE, 2);
  Click(form, IdDelete);
  ASSERT_EQ(::SendMessageW(files, LB_GETCOUNT, 0, 0), 1);
  Click(form, IdBack);
  Click(form, IdNext);
  EXPECT_EQ(::SendMessageW(files, LB_GETCOUNT, 0, 0), 1);
  Click(form, IdBack);
  EXPECT_EQ(form.CurrentPage(), TPage::Failed);
  Click(form, IdBack);
  EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
}

TEST_F(WizardTest, CancelAsksExceptOnTheFirstPage) {
  {
    TMainForm form(::GetModuleHandleW(nullptr), Settings());
    Click(form, IdNext);
    TMessageBoxAnswer answer(L"Pathmender", IDNO);
    Click(form, IdCancel);
    EXPECT_TRUE(answer.Answered());
    EXPECT_TRUE(::IsWindow(form.Handle()));
    EXPECT_EQ(form.CurrentPage(), TPage::ErrorMessage);
    TMessageBoxAnswer yes(L"Pathmender", IDYES);
    Click(form, IdCancel);
    EXPECT_TRUE(yes.Answered());
    EXPECT_EQ(form.Handle(), nullptr);
  }
  MSG quit;
  while (::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  TMainForm first(::GetModuleHandleW(nullptr), Settings());
  Click(first, IdCancel);
  EXPECT_EQ(first.Handle(), nullptr);  // no question on the welcome page
}

TEST_F(WizardTest, ClosingDuringAScanStopsIt) {
  TWizardSettings settings = Settings(false);
  // A scanner that walks until it is told to stop.
  class TEndlessScanner : public TScanner {
    void Scan() override {
      while (!IsStopRequested()) {
        OnProgress(L"walking");
        ::Sleep(1);
      }
    }
  };
  settings.Scanners.push_back([] { return std::make_unique<TEndlessScanner>(); });
  TMainForm form(::GetModuleHandleW(nullptr), settings);
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  PumpMessagesUntil([] { return false; }, 200);
  ASSERT_TRUE(form.ScanRunning());
  CloseAsked(form);
  EXPECT_TRUE(PumpMessagesUntil([&] { return !form.ScanRunning(); }, 2000));
}

}  // namespace

namespace {

// Pictures of every page, for a person to compare with the intended layout:
// build/x86_64/screenshots/<n>-<page>.bmp.
TEST_F(WizardTest, PicturesOfEveryPage) {
  const std::wstring folder = PictureFolder();
  TMainForm form(::GetModuleHandleW(nullptr), Settings());
  form.Show(SW_SHOW);
  ::SetWindowPos(form.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  const auto picture = [&](TMainForm& shown, const wchar_t* name) {
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(SaveWindowPicture(shown.Handle(), folder + name + L".bmp"), "") << name;
  };
  const auto take = [&](const wchar_t* name) { picture(form, name); };
  take(L"1-Default");
  Click(form, IdNext);
  take(L"2-ErrorMessage");
  Click(form, IdNext);
  take(L"3-WhenHappen");
  Click(form, IdNext);
  ::SetWindowTextW(form.Control(IdUserInfo), L"Windows cannot find 'C:\\Program Files\\Old\\tool.exe'.");
  take(L"4-InfoFromUser");
  Click(form, IdNext);
  ASSERT_TRUE(WaitForScan(form));
  take(L"5-Results");
  NextWithQuestion(form);
  take(L"6-Success");
  TMainForm empty(::GetModuleHandleW(nullptr), Settings(false));
  empty.Show(SW_SHOW);
  ::SetWindowPos(empty.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  for (int i = 0; i < 4; ++i) Click(empty, IdNext);
  ASSERT_TRUE(PumpMessagesUntil([&] { return empty.CurrentPage() == TPage::Failed; }, 30000));
  ::SetWindowTextW(empty.Control(IdName), L"Pat Example");
  ::SetWindowTextW(empty.Control(IdEmail), L"pat@example.com");
  picture(empty, L"7-Failed");
  Click(empty, IdNext);
  picture(empty, L"8-AttachFiles");
}

// Files and folders in the folder (with a trailing backslash).
// The settings of a wizard whose support requests go to the loopback servers.
TWizardSettings LoopbackRequests(TWizardSettings settings, const std::wstring& temporary, unsigned ftpPort) {
  const auto ports = DeliveryServerPorts();
  settings.TemporaryFolder = temporary.substr(0, temporary.size() - 1);
  settings.Delivery = TDeliverySettings::FromBuild();
  settings.Delivery.FtpHost = L"127.0.0.1";
  settings.Delivery.FtpPort = ftpPort;
  settings.Delivery.MailHost = L"127.0.0.1";
  settings.Delivery.MailPort = ports.count("smtp") ? ports.at("smtp") : 0;
  return settings;
}

// What the window showed when the closing message box came: the box's
// text, the log and which buttons stood there; a picture of the window is
// taken then, and the box is answered with OK. Watches from its making on:
// the delivery may end before the click that starts it returns.
struct TLastWords {
  std::wstring Box;
  std::wstring Log;
  bool Next = false, Back = false, Cancel = false;
};

class TLastBox {
public:
  TLastBox(TMainForm& form, std::wstring picture)
      : FForm(form), FPicture(std::move(picture)), FLog(form.Control(IdLog)), FThread([this] { Watch(); }) {}
  ~TLastBox() { Stop(); }
  // Runs this thread's messages until the window is gone.
  TLastWords Wait() {
    PumpMessagesUntil([&] { return FForm.Handle() == nullptr; }, 60000);
    Stop();
    return FWords;
  }

private:
  void Watch() {
    for (int i = 0; i < 2400 && !FStop; ++i, ::Sleep(25)) {
      const HWND box = FindOwnDialog(L"Pathmender");
      if (box == nullptr || ::GetDlgItem(box, IDOK) == nullptr) continue;
      if (!FPicture.empty()) {
        ::Sleep(300);  // the box's own loop paints the box first
        SaveWindowPicture(FForm.Handle(), FPicture);
      }
      FWords.Log = TextOf(FLog);  // served by the window's thread inside the box's loop
      FWords.Box = StaticTexts(box);
      FWords.Next = ::IsWindowVisible(FForm.Control(IdNext)) != FALSE;
      FWords.Back = ::IsWindowVisible(FForm.Control(IdBack)) != FALSE;
      FWords.Cancel = ::IsWindowVisible(FForm.Control(IdCancel)) != FALSE;
      PressButton(box, IDOK);
      return;
    }
  }
  void Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
  }

  TMainForm& FForm;
  std::wstring FPicture;
  HWND FLog;
  TLastWords FWords;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// Failed, AttachFiles and ReportProgress as the user walks them, with a
// picture of each (build/x86_64/screenshots/support-*.bmp).
TEST_F(WizardTest, ASupportRequestIsSentFromItsPagesAndTheProgramEnds) {
  const auto ports = DeliveryServerPorts();
  ASSERT_EQ(ports.count("ftp"), 1u) << "the delivery servers do not run";
  TTempFolder temporary;
  TMainForm form(::GetModuleHandleW(nullptr), LoopbackRequests(Settings(false), temporary.Path(), ports.at("ftp")));
  form.Show(SW_SHOW);
  ::SetWindowPos(form.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  const std::wstring folder = PictureFolder();
  const auto picture = [&](const wchar_t* name) {
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(SaveWindowPicture(form.Handle(), folder + name + L".bmp"), "") << name;
  };
  for (int i = 0; i < 4; ++i) Click(form, IdNext);
  ASSERT_TRUE(PumpMessagesUntil([&] { return form.CurrentPage() == TPage::Failed; }, 30000));
  ::SetWindowTextW(form.Control(IdName), L"Pat Example");
  ::SetWindowTextW(form.Control(IdEmail), L"pat@example.com");
  picture(L"support-1-Failed");
  Click(form, IdNext);
  ASSERT_EQ(form.CurrentPage(), TPage::AttachFiles);
  const std::wstring attached = Files.WriteFile(L"notes.txt", "what I saw");
  ::SendMessageW(form.Control(IdAttachedFiles), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(attached.c_str()));
  picture(L"support-2-AttachFiles");

  TLastBox last(form, folder + L"support-3-ReportProgress.bmp");
  Click(form, IdNext);  // the report and the archive are made before this returns
  EXPECT_EQ(form.CurrentPage(), TPage::ReportProgress);
  const TLastWords words = last.Wait();
  EXPECT_EQ(words.Box,
            L"The information about your problem was passed to our support team. Please expect our answer via email "
            L"shortly.");
  EXPECT_FALSE(words.Next);
  EXPECT_FALSE(words.Back);
  EXPECT_TRUE(words.Cancel);
  // The log in the order told: the request's own lines, then the delivery's.
  const wchar_t* const lines[] = {L"Collecting information about your configuration...",
                                  L"System information collected successfully",
                                  L"Connected.",
                                  L"Starting FTP transfer",
                                  L"Transfer complete",
                                  L"Notifying support team..."};
  size_t from = 0;
  for (const wchar_t* line : lines) {
    const size_t at = words.Log.find(line, from);
    ASSERT_NE(at, std::wstring::npos) << "missing or out of order: " << WideToUtf8(line) << "\n"
                                      << WideToUtf8(words.Log);
    from = at;
  }
  EXPECT_EQ(form.Handle(), nullptr) << "the program ends after the message";
  // Nothing of the request stays in the temporary folder.
  EXPECT_EQ(FolderContents(temporary.Path()).size(), 0u);
}

// Answers the save dialog of this process with the caption by typing the
// path into its file name box and pressing Save.
void AnswerSaveDialog(const wchar_t* caption, const std::wstring& path) {
  AnswerOwnDialog(caption, IDOK, 400, nullptr, [&path](HWND dialog) {
    constexpr int fileNameBox = 0x47c, fileNameEdit = 0x480;  // the system dialog's own
    for (const int box : {fileNameBox, fileNameEdit}) ::SetDlgItemTextW(dialog, box, path.c_str());
  });
}

// "Preview..." shows the files and the report before anything is sent; the
// copy it saves is, byte for byte, the report Next packs.
TEST_F(WizardTest, ThePreviewShowsWhatNextSendsAndItsCopyIsThePackedReport) {
  TTempFolder temporary;
  // Nothing listens on port 1: the archive is kept, to be read back here.
  TMainForm form(::GetModuleHandleW(nullptr), LoopbackRequests(Settings(false), temporary.Path(), 1));
  ASSERT_TRUE(OpenAttachFiles(form));
  const std::wstring attached = Files.WriteFile(L"notes.txt", "what I saw");
  ::SendMessageW(form.Control(IdAttachedFiles), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(attached.c_str()));
  const std::wstring copy = Files.Path() + L"kept report.txt";
  std::wstring shown;
  TDialogDriver preview(L"What will be sent", [&](HWND dialog) {
    shown = TextOf(::GetDlgItem(dialog, IdPreviewReport));
    std::thread saver([&] { AnswerSaveDialog(L"Save a copy of the report", copy); });
    PressButton(dialog, IdSaveCopy);
    saver.join();
    for (int i = 0; i < 200 && ::GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(25);
    PressButton(dialog, IDCANCEL);
  });
  Click(form, IdPreview);
  ASSERT_TRUE(preview.Found());
  EXPECT_EQ(shown.rfind(L"Files:\r\n  user_report.txt\r\n  " + attached + L"\r\n\r\nName: Pat Example\r\n", 0), 0u)
      << WideToUtf8(shown.substr(0, 300));
  EXPECT_NE(shown.find(L"\r\nSystem info:\r\n"), std::wstring::npos);
  const std::optional<std::string> saved = ReadFileIfExists(copy);
  ASSERT_TRUE(saved && !saved->empty());
  EXPECT_EQ(form.CurrentPage(), TPage::AttachFiles) << "nothing is sent before Next";

  Click(form, IdNext);
  const std::wstring archive = KeptArchive(form);
  ASSERT_FALSE(archive.empty()) << WideToUtf8(TextOf(form.Control(IdLog)));
  const std::vector<TArchiveEntry> entries = ReadArchive(archive, ArchivePasswordForTests);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Name, "user_report.txt");
  EXPECT_TRUE(entries[0].Content == saved) << "the packed report is the one shown and saved";
  EXPECT_EQ(entries[1].Content, std::optional<std::string>("what I saw"));
  CloseAsked(form);
  ::DeleteFileW(archive.c_str());
  ::RemoveDirectoryW(archive.substr(0, archive.find_last_of(L'\\')).c_str());
}

// A failed delivery keeps its page: it says why and where the archive is,
// sends again on Retry and saves a copy where the user chooses; the
// program goes on until the user closes it.
TEST_F(WizardTest, ARequestThatCannotBeSentStaysWithRetryAndACopy) {
  TTempFolder temporary;
  // Nothing listens on port 1.
  TMainForm form(::GetModuleHandleW(nullptr), LoopbackRequests(Settings(false), temporary.Path(), 1));
  form.Show(SW_SHOW);
  ::SetWindowPos(form.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
  ASSERT_TRUE(OpenAttachFiles(form));
  Click(form, IdNext);
  const std::wstring archive = KeptArchive(form);
  ASSERT_FALSE(archive.empty()) << WideToUtf8(TextOf(form.Control(IdLog)));
  EXPECT_NE(::GetFileAttributesW(archive.c_str()), INVALID_FILE_ATTRIBUTES) << WideToUtf8(archive);
  EXPECT_EQ(form.CurrentPage(), TPage::ReportProgress);
  EXPECT_EQ(TextOf(form.Control(IdReportText)).rfind(L"Sending failed; the log below says why", 0), 0u);
  const std::wstring log = TextOf(form.Control(IdLog));
  EXPECT_NE(log.find(L"Error encountered while sending report: "), std::wstring::npos) << WideToUtf8(log);
  EXPECT_EQ(log.find(L"Notifying support team..."), std::wstring::npos);
  for (const int shown : {IdRetry, IdSaveArchive, IdCancel}) EXPECT_TRUE(Visible(form, shown)) << shown;
  // No word about a button that is not there.
  for (const int hidden : {IdNext, IdReportHint}) EXPECT_FALSE(Visible(form, hidden)) << hidden;
  PumpMessagesUntil([] { return false; }, 300);
  EXPECT_EQ(SaveWindowPicture(form.Handle(), PictureFolder() + L"support-4-DeliveryFailed.bmp"), "");

  Click(form, IdRetry);
  EXPECT_EQ(KeptArchive(form), archive) << "the same archive is sent again";
  EXPECT_EQ(Occurrences(TextOf(form.Control(IdLog)), L"Error encountered while sending report: "), 2u);

  const std::wstring copy = Files.Path() + L"request copy.zip";
  std::thread saver([&] { AnswerSaveDialog(L"Save a copy of the support request", copy); });
  Click(form, IdSaveArchive);
  saver.join();
  EXPECT_EQ(ReadFileIfExists(copy), ReadFileIfExists(archive));
  EXPECT_NE(TextOf(form.Control(IdLog)).find(L"A copy of the archive was saved as " + copy + L"."), std::wstring::npos);
  EXPECT_NE(form.Handle(), nullptr) << "the program stays until the user closes it";
  CloseAsked(form);
  ::DeleteFileW(archive.c_str());
  ::RemoveDirectoryW(archive.substr(0, archive.find_last_of(L'\\')).c_str());
}

TEST_F(WizardTest, AVanishedFileOrAnUnwritableFolderLeavesTheWizardOnItsList) {
  TTempFolder temporary;
  const std::wstring gone = Files.Path() + L"gone.png";
  const struct {
    const char* Case;
    std::wstring Attached;
    std::wstring Folder;  // the temporary folder the request is written in
    std::wstring Named;   // in the message
  } cases[] = {
      {"vanished file", gone, temporary.Path(), L"gone.png"},
      {"folder that cannot be written", Files.WriteFile(L"notes.txt", "x"), temporary.Path() + L"missing\\",
       L"missing"},
  };
  for (const auto& c : cases) {
    TMainForm form(::GetModuleHandleW(nullptr), LoopbackRequests(Settings(false), c.Folder, 1));
    ASSERT_TRUE(OpenAttachFiles(form));
    ::SendMessageW(form.Control(IdAttachedFiles), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.Attached.c_str()));
    TMessageBoxAnswer answer(L"Pathmender", IDOK);
    Click(form, IdNext);
    EXPECT_TRUE(answer.Answered()) << c.Case;
    EXPECT_NE(answer.Text().find(c.Named), std::wstring::npos) << c.Case << ": " << WideToUtf8(answer.Text());
    EXPECT_EQ(form.CurrentPage(), TPage::AttachFiles) << c.Case;
    EXPECT_TRUE(Enabled(form, IdNext)) << c.Case;
    // Nothing half-made stays behind.
    EXPECT_EQ(FolderContents(temporary.Path()).size(), 0u) << c.Case;
  }
}

}  // namespace

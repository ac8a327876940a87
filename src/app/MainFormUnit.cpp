#include "MainFormUnit.h"

#include "Dpi.h"
#include "FindingsDialog.h"
#include "SaveCopy.h"
#include "ListViewRows.h"
#include "Pictures.h"
#include "scan/ScanManager.h"
#include "SupportAddress.h"
#include "UndoDialog.h"
#include "common/KnownFolders.h"
#include "common/ScopeExit.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "core/LanguageManager.h"
#include "core/Logger.h"
#include "repair/RepairRun.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

namespace {

constexpr wchar_t WindowClassName[] = L"TMainForm";
// At 96 DPI, like every length of the layout.
constexpr int ClientWidth = 536;
constexpr int ClientHeight = 374;
// Posted by a worker's call so that it runs even inside a message box's loop.
constexpr UINT SynchronizeMessage = WM_APP + 1;
constexpr UINT DeliveryNewsMessage = WM_APP + 2;
// Fixed single border with the system menu and minimise, no maximise.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

void RegisterWindowClass(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  // Room for the dialog manager's own data: DefDlgProcW runs the window's
  // keyboard (Tab, access keys, the default button) and keeps its focus as
  // in any dialog.
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = WindowClassName;
  if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    ThrowLastError(L"RegisterClassExW", WindowClassName);
}

// How many could not be repaired, then the first of them with why, and the
// store's failure once rather than beside every line it stopped.
std::wstring RepairFailureMessage(const std::vector<TRepairFailure>& failures, const std::wstring& storeFailure,
                                  const std::wstring& storeFolder) {
  constexpr size_t shown = 10;
  std::wstring message = LangManager().Format(TTextId::RepairFailures, {static_cast<int64_t>(failures.size())}) + L"\n";
  size_t listed = 0, unlisted = 0;
  for (const TRepairFailure& failure : failures) {
    if (!storeFailure.empty() && failure.Why == storeFailure) continue;
    if (listed == shown) {
      ++unlisted;
      continue;
    }
    message += L"\n" + EscapeControls(failure.Finding) + L": " + EscapeControls(failure.Why);
    ++listed;
  }
  if (unlisted > 0)
    message += L"\n" + LangManager().Format(TTextId::RepairFailuresMore, {static_cast<int64_t>(unlisted)});
  if (!storeFailure.empty()) message += L"\n\n" + storeFailure;
  return message + L"\n\n" + LangManager().Format(TTextId::RepairBackups, {storeFolder});
}

}  // namespace

bool TMainForm::IsKind(int id, TControlKind kind) const {
  const TControlRow* row = FLayout.RowOf(id);
  return row != nullptr && row->Kind == kind;
}

TWizardSettings TWizardSettings::Defaults() {
  return {ScannerRegistrations(), GetInstallFolder(),
          [](const TProblemSink& add) { ::RunScanTimeChecks(TCheckSettings::FromSystem(), add); }, ::TemporaryFolder(),
          TDeliverySettings::FromBuild()};
}

TMainForm::TMainForm(HINSTANCE instance, TWizardSettings settings)
    : FSettings(std::move(settings)),
      FInstance(instance),
      FResults(FSettings.StoreFolder),
      FSupport([this](int id) { return Control(id); }, DeliveryNewsMessage) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  RegisterWindowClass(instance, &TMainForm::WindowProc);
  RECT desktop = {};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  // Made on the desktop's screen, then sized at that screen's DPI. WM_NCCREATE hands the window to FWindow.
  if (::CreateWindowExW(0, WindowClassName, LangManager().Text(TTextId::ProgramName).c_str(), WindowStyle, desktop.left,
                        desktop.top, 0, 0, nullptr, nullptr, instance, this) == nullptr)
    ThrowLastError(L"CreateWindowExW", WindowClassName);
  FPanelBrush = ::GetSysColorBrush(COLOR_BTNFACE);
  FLayout.Create(FWindow.Get(), WizardControls(), {PageLeft, PageTop});
  FResults.Attach(Control(IdResults));
  ApplyDpi(WindowDpi(FWindow.Get()));
  RECT frame = {};
  ::GetWindowRect(FWindow.Get(), &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  ::SetWindowPos(FWindow.Get(), nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
                 desktop.top + (desktop.bottom - desktop.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Language files are registered, but the built-in language stays in effect.
  LangManager().ScanForLanguageFiles(GetInstallFolder(), L"*.lng", false);
  LangManager().SelectLanguage(TLanguageManager::DefaultLanguage);
  ShowPage(TPage::Default);
  FWakeUp = std::make_unique<TSynchronizeWakeUp>(
      [window = FWindow.Get()] { ::PostMessageW(window, SynchronizeMessage, 0, 0); });
}

TMainForm::~TMainForm() {
  StopScan();
  // Its last calls still name this window: take them (they are ignored) before it goes.
  if (FScan) PumpMessagesUntilFinished(*FScan);
}

void TMainForm::ApplyDpi(int dpi) {
  FLayout.ApplyFonts(dpi);
  FLayout.Place(dpi);
  FResults.FitColumn();
  TGdiObject banner = BannerAt(FInstance, dpi);
  ::SendMessageW(Control(IdBanner), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banner.Get()));
  FBanner = std::move(banner);
  TIcon big = ProgramIconAt(FInstance, SM_CXICON, dpi), small = ProgramIconAt(FInstance, SM_CXSMICON, dpi);
  ::SendMessageW(FWindow.Get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.Get()));
  ::SendMessageW(FWindow.Get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.Get()));
  FIconBig = std::move(big);
  FIconSmall = std::move(small);
  SizeClientArea(FWindow.Get(), Scaled(ClientWidth, dpi), Scaled(ClientHeight, dpi));
  ::RedrawWindow(FWindow.Get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

HWND TMainForm::Control(int id) const { return FLayout.Control(id); }

void TMainForm::Show(int showCommand) {
  ::ShowWindow(FWindow.Get(), showCommand);
  ::UpdateWindow(FWindow.Get());
}

void TMainForm::ShowPage(TPage page) {
  FPage = page;
  for (const TControlRow& row : WizardControls())
    if (row.Page != TPage::None) ::ShowWindow(Control(row.Id), row.Page == page ? SW_SHOW : SW_HIDE);
  EnterPage();
}

void TMainForm::EnterPage() {
  const auto show = [this](int id, bool visible) { ::ShowWindow(Control(id), visible ? SW_SHOW : SW_HIDE); };
  const auto enable = [this](int id, bool enabled) { ::EnableWindow(Control(id), enabled); };
  show(IdNext, true);
  show(IdBack, true);
  show(IdFinish, false);
  show(IdCancel, true);
  for (int id : {IdNext, IdBack, IdFinish, IdCancel}) enable(id, true);
  // Enter presses Next, or Finish where that stands in its place.
  ::SendMessageW(FWindow.Get(), DM_SETDEFID, FPage == TPage::Success ? IdFinish : IdNext, 0);
  switch (FPage) {
    case TPage::Default: enable(IdBack, false); break;
    case TPage::Results:
      ClearResults();
      show(IdScanning, true);
      enable(IdNext, false);
      enable(IdDetails, false);
      RunScanTimeChecks();
      break;
    case TPage::Success:
      show(IdNext, false);
      show(IdFinish, true);
      show(IdCancel, false);
      break;
    case TPage::ReportProgress:
      show(IdNext, false);
      show(IdBack, false);
      // Retry and Save a copy are offered only once a delivery failed.
      ShowDeliveryFailed(false);
      break;
    default: break;
  }
  // A page that asks for text has the keyboard in its field.
  if (::GetActiveWindow() == FWindow.Get()) {
    if (FPage == TPage::InfoFromUser) ::SetFocus(Control(IdUserInfo));
    if (FPage == TPage::Failed) ::SetFocus(Control(IdName));
  }
  KeepFocusUsable();
}

void TMainForm::KeepFocusUsable() {
  // Only the active window has the keyboard; another one's focus is not ours to move.
  if (::GetActiveWindow() != FWindow.Get()) return;
  const HWND focus = ::GetFocus();
  if (focus != nullptr && ::IsChild(FWindow.Get(), focus) && ::IsWindowVisible(focus) && ::IsWindowEnabled(focus))
    return;
  // The button Enter presses; else the first of the page's controls in tab order.
  const HWND preferred = Control(FPage == TPage::Success ? IdFinish : IdNext);
  if (::IsWindowVisible(preferred) && ::IsWindowEnabled(preferred))
    ::SetFocus(preferred);
  else if (const HWND first = ::GetNextDlgTabItem(FWindow.Get(), nullptr, FALSE))
    ::SetFocus(first);
}

void TMainForm::ChooseRadio(HWND chosen) {
  // The group's tab stop goes with the choice, as in Windows' own dialogs.
  HWND radio = ::GetNextDlgGroupItem(FWindow.Get(), chosen, FALSE);
  for (int guard = 0; radio != nullptr && radio != chosen && guard < 64; ++guard) {
    ::SetWindowLongPtrW(radio, GWL_STYLE, ::GetWindowLongPtrW(radio, GWL_STYLE) & ~WS_TABSTOP);
    radio = ::GetNextDlgGroupItem(FWindow.Get(), radio, FALSE);
  }
  ::SetWindowLongPtrW(chosen, GWL_STYLE, ::GetWindowLongPtrW(chosen, GWL_STYLE) | WS_TABSTOP);
}

void TMainForm::PaintNow() const { ::RedrawWindow(FWindow.Get(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }

TSupportAnswers TMainForm::SupportAnswers() const {
  std::vector<std::wstring> results;
  for (int line = 0; line < FResults.Count(); ++line) results.push_back(FResults.Text(line));
  return FSupport.Answers(std::move(results));
}

void TMainForm::RunSupportRequest() {
  try {
    FSupport.Send(FWindow.Get(), SupportAnswers(), FSettings.TemporaryFolder, FSettings.Delivery,
                  [this](bool failed, const std::wstring& archive) { DeliveryDone(failed, archive); });
  } catch (...) {
    // A file that vanished or a folder that cannot be written: the user
    // can change the list and try again.
    ShowError(std::current_exception());
    ShowPage(TPage::AttachFiles);
  }
}

void TMainForm::DeliveryDone(bool failed, const std::wstring& archive) {
  FSupport.ShowNews();
  if (failed) {
    // Never "passed on" when it was not; the archive stays, to be sent
    // again or another way, and the page stays with it.
    FArchive = archive;
    FSupport.AppendLog(LangManager().Format(TTextId::ArchiveKept, {archive}));
    ShowDeliveryFailed(true);
    ::SetFocus(Control(IdRetry));
    KeepFocusUsable();
    return;
  }
  PaintNow();
  RemoveRequestFolder(archive);
  ShowMessage(FWindow.Get(), LangManager().Text(TTextId::DeliveryDone), MB_OK);
  Terminate();
}

void TMainForm::ShowDeliveryFailed(bool failed) {
  ::SetWindowTextW(Control(IdReportText),
                   LangManager().Text(failed ? TTextId::DeliveryFailed : TTextId::ReportText).c_str());
  ::ShowWindow(Control(IdReportHint), failed ? SW_HIDE : SW_SHOW);
  for (int id : {IdRetry, IdSaveArchive}) ::ShowWindow(Control(id), failed ? SW_SHOW : SW_HIDE);
}

void TMainForm::RetryDelivery() {
  ShowDeliveryFailed(false);
  KeepFocusUsable();
  FSupport.Deliver(FWindow.Get(), FSupport.Email(), FArchive, FSettings.Delivery,
                   [this](bool failed, const std::wstring& archive) { DeliveryDone(failed, archive); });
}

void TMainForm::NextClicked() {
  switch (FPage) {
    case TPage::Default: ShowPage(TPage::ErrorMessage); break;
    case TPage::ErrorMessage: ShowPage(TPage::WhenHappen); break;
    case TPage::WhenHappen: ShowPage(TPage::InfoFromUser); break;
    case TPage::InfoFromUser: ShowPage(TPage::Results); break;
    case TPage::Results: RepairChosen(); break;
    case TPage::Failed: {
      const TSupportAnswers answers = FSupport.Answers({});
      const bool named = !answers.Name.empty();
      if (named && IsPlausibleEmailAddress(answers.Email)) {
        ShowPage(TPage::AttachFiles);
        break;
      }
      // The answer comes by mail: an address it cannot reach is caught here, not by a silent support team.
      ShowMessage(FWindow.Get(), LangManager().Text(TTextId::NameAndEmailNeeded), MB_OK);
      // Back to the field the message is about.
      ::SetFocus(Control(named ? IdEmail : IdName));
      break;
    }
    case TPage::AttachFiles:
      ShowPage(TPage::ReportProgress);
      PaintNow();
      RunSupportRequest();
      break;
    default: break;
  }
}

void TMainForm::BackClicked() {
  switch (FPage) {
    case TPage::ErrorMessage: ShowPage(TPage::Default); break;
    case TPage::WhenHappen: ShowPage(TPage::ErrorMessage); break;
    case TPage::InfoFromUser: ShowPage(TPage::WhenHappen); break;
    case TPage::Results:
      StopScan();
      ShowPage(TPage::InfoFromUser);
      break;
    case TPage::Success: ShowPage(TPage::ErrorMessage); break;
    case TPage::Failed: ShowPage(FRepaired ? TPage::Success : TPage::ErrorMessage); break;
    case TPage::AttachFiles: ShowPage(TPage::Failed); break;
    default: break;
  }
}

void TMainForm::CancelClicked() {
  // Nothing is left unfinished on the first page and after a repair.
  if (FPage == TPage::Default || FPage == TPage::Success) {
    Terminate();
    return;
  }
  const HWND focus = ::GetFocus();
  DWORD start = 0, end = 0;
  if (IsEditControl(focus))
    ::SendMessageW(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (ShowMessage(FWindow.Get(), LangManager().Text(TTextId::CancelQuestion), MB_YESNO | MB_ICONQUESTION) == IDYES) {
    Terminate();
    return;
  }
  // The user goes on where they were, typing where the caret stood: a
  // field given the focus back would otherwise have its whole text selected.
  if (focus != nullptr && ::IsWindow(focus)) {
    ::SetFocus(focus);
    if (IsEditControl(focus)) ::SendMessageW(focus, EM_SETSEL, start, end);
  }
}

void TMainForm::Terminate() {
  if (FRepairing) {
    // The repair run finishes its current problem first; it closes the window afterwards.
    FCloseAfterRepair = true;
    return;
  }
  StopScan();
  FWindow.Reset();
}

bool TMainForm::ScanRunning() const { return FScan && !FScan->WaitFor(0); }

void TMainForm::StopScan() {
  if (!FScan) return;
  FScan->Terminate();
  ++FScanNumber;  // whatever it still delivers belongs to no page any more
}

void TMainForm::RunScanTimeChecks() {
  // The window does not repaint meanwhile; the checks are quick.
  if (FSettings.Checks)
    FSettings.Checks([this](std::unique_ptr<TScanProduct> problem) { AddProblem(std::move(problem)); });
  StartScan();
}

void TMainForm::StartScan() {
  // Two scans never run at once: a stopped one is waited for (its last calls are taken and ignored).
  if (FScan) PumpMessagesUntilFinished(*FScan);
  const unsigned number = ++FScanNumber;
  auto manager = std::make_unique<TScanManager>(FSettings.Scanners);
  manager->OnProblemFound = [this, number](std::unique_ptr<TCleanerScanProduct> problem) {
    if (number == FScanNumber) ScanProblemFound(std::move(problem));
  };
  manager->OnProgress = [this, number](const std::wstring& text) {
    if (number == FScanNumber) ScanProgress(text);
  };
  // Shown where the progress is, until the next progress text.
  manager->OnNotice = manager->OnProgress;
  manager->OnFinished = [this, number] {
    if (number == FScanNumber) ScanFinished();
  };
  // The scan is handed over only once it runs: a scanner that cannot be
  // built leaves no thread behind to wait for.
  const auto control = manager->Control();
  TScopeExit clearScanning([this] { ::SetWindowTextW(Control(IdScanning), L""); });
  manager->Start();
  clearScanning.Dismiss();
  manager.release();  // it frees itself when done
  FScan = control;
}

void TMainForm::AddProblem(std::unique_ptr<TScanProduct> problem) { FResults.Add(std::move(problem)); }

void TMainForm::ScanProblemFound(std::unique_ptr<TCleanerScanProduct> problem) {
  FResults.AddFinding(std::move(problem));
}

bool TMainForm::FindingsAvailable() const { return FResults.Group() != nullptr && FScanDone && !FRepairing; }

void TMainForm::ShowFindings() {
  if (!FindingsAvailable()) return;
  TFindingsDialog dialog(*FResults.Group());
  if (dialog.ShowModal(FWindow.Get()) == IDOK) FResults.ShowGroupLine();
}

void TMainForm::ScanProgress(const std::wstring& text) { ::SetWindowTextW(Control(IdScanning), text.c_str()); }

void TMainForm::ScanFinished() {
  ::SetWindowTextW(Control(IdScanning), L"");
  ::SetWindowTextW(Control(IdScanDescription),
                   LangManager().Format(TTextId::ScanDone, {static_cast<int64_t>(FResults.ProblemCount())}).c_str());
  ::EnableWindow(Control(IdNext), TRUE);
  FScanDone = true;
  ::EnableWindow(Control(IdDetails), FindingsAvailable());
  if (FResults.Empty()) {
    ShowPage(TPage::Failed);
    return;
  }
  // The keyboard starts at the first line, its cue shown; Enter still means Next.
  FResults.SelectFirst();
  if (::GetActiveWindow() == FWindow.Get()) ::SetFocus(Control(IdResults));
  KeepFocusUsable();
}

void TMainForm::ClearResults() {
  FResults.Clear();
  FScanDone = false;
  FRepaired = false;
  ::SetWindowTextW(Control(IdScanning), LangManager().Text(TTextId::Scanning).c_str());
  // The page's own words while the scan runs.
  ::SetWindowTextW(Control(IdScanDescription), LangManager().Text(TTextId::ScanDescription).c_str());
}

void TMainForm::SetButtons(bool enabled) {
  for (int id : {IdNext, IdBack, IdCancel}) ::EnableWindow(Control(id), enabled);
  ::EnableWindow(Control(IdDetails), enabled && FindingsAvailable());
  KeepFocusUsable();
}

void TMainForm::RepairChosen() {
  const size_t found = FResults.ProblemCount(), chosen = FResults.ChosenCount();
  if (chosen == 0) {
    ShowMessage(FWindow.Get(), LangManager().Text(TTextId::NothingChosen), MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (!RepairAgreed(chosen)) return;
  RunRepair();
  if (FWindow.Get() == nullptr) return;  // closed when the run ended
  const size_t repaired = found - FResults.ProblemCount();
  const std::wstring tally = LangManager().Format(
      TTextId::RepairTally,
      {static_cast<int64_t>(repaired), static_cast<int64_t>(chosen - repaired), static_cast<int64_t>(found - chosen)});
  if (repaired < chosen) {
    ::SetWindowTextW(Control(IdScanDescription), (tally + L" " + LangManager().Text(TTextId::RepairAgain)).c_str());
    return;
  }
  FRepaired = true;
  ShowPage(TPage::Success);
  // "Resolved" only when nothing found was left.
  ::SetWindowTextW(Control(IdSuccessTitle),
                   LangManager().Text(found == chosen ? TTextId::SuccessTitle : TTextId::SuccessPartial).c_str());
  ::SetWindowTextW(Control(IdSuccessTally), tally.c_str());
}

bool TMainForm::RepairAgreed(size_t chosen) const {
  std::wstring wholeKeys;
  for (const TResultsLine* line : FResults.CheckedLines())
    if (const std::wstring key = line->WholeKeyRemoved(); !key.empty()) wholeKeys += L"\r\n  " + EscapeControls(key);
  const std::wstring question = LangManager().Format(
      TTextId::RepairQuestion,
      {static_cast<int64_t>(chosen),
       wholeKeys.empty() ? std::wstring() : LangManager().Format(TTextId::RepairWholeKeys, {wholeKeys})});
  return ShowMessage(FWindow.Get(), question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TMainForm::RunRepair() {
  FRepairing = true;
  SetButtons(false);  // no second run, and no page change, while this one runs
  // However the run ends, the window takes input again.
  struct TRunEnd {
    TMainForm& Form;
    ~TRunEnd() {
      Form.FRepairing = false;
      Form.SetButtons(true);
    }
  } runEnd{*this};
  const std::vector<TResultsLine*> lines = FResults.CheckedLines();
  const TRepairRun run = RunRepairs(lines, FSettings.StoreFolder, [&](size_t index, const TRepairOutcome& outcome) {
    FResults.LineRepaired(lines[index], static_cast<bool>(outcome));
    ProcessPendingMessages();
  });
  FRepairing = false;
  if (FCloseAfterRepair) {
    Terminate();
    return;
  }
  const std::vector<TRepairFailure> failures = RepairFailures(lines, run);
  if (!failures.empty())
    ShowMessage(FWindow.Get(), RepairFailureMessage(failures, run.Store.Why(), FSettings.StoreFolder),
                MB_OK | MB_ICONWARNING);
}

void TMainForm::OpenSupportPage() const {
  ::ShellExecuteW(FWindow.Get(), nullptr, SupportAddress, nullptr, nullptr, SW_SHOWNORMAL);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    form->FWindow.Reset(window);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return ::DefDlgProcW(window, message, wParam, lParam);
  try {
    return form->HandleMessage(message, wParam, lParam);
  } catch (...) {
    // Unwinding cannot pass through the system's frames: the error ends here,
    // told to the user, and the window goes on.
    form->ShowError(std::current_exception());
    return 0;
  }
}

void TMainForm::ShowError(const std::exception_ptr& error) { ShowErrorBox(FWindow.Get(), error); }

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == STN_CLICKED) {
        switch (LOWORD(wParam)) {
          case IdNext: NextClicked(); return 0;
          case IdBack: BackClicked(); return 0;
          case IdCancel: CancelClicked(); return 0;
          case IDCANCEL:
            // Esc is Cancel, and like the button it does nothing while Cancel is off (a repair run).
            if (::IsWindowEnabled(Control(IdCancel))) CancelClicked();
            return 0;
          case IdFinish: Terminate(); return 0;
          case IdContact:
          case IdSupportLink: OpenSupportPage(); return 0;
          case IdUndoLink: TUndoDialog(FSettings.StoreFolder).ShowModal(FWindow.Get()); return 0;
          case IdDetails: ShowFindings(); return 0;
          case IdAdd: FSupport.AddAttachedFiles(FWindow.Get()); return 0;
          case IdDelete: FSupport.DeleteAttachedFiles(); return 0;
          case IdPreview: FSupport.Preview(FWindow.Get(), SupportAnswers(), FSettings.TemporaryFolder); return 0;
          case IdStillAppears: ShowPage(TPage::Failed); return 0;
          case IdRetry: RetryDelivery(); return 0;
          case IdSaveArchive:
            if (const auto copy = SaveCopyAs(FWindow.Get(), FArchive, LangManager().Text(TTextId::SaveArchiveCaption),
                                             DialogFilter(TTextId::ZipFilesFilter), L"zip"))
              FSupport.AppendLog(LangManager().Format(TTextId::ArchiveCopied, {*copy}));
            return 0;
          default:
            if (IsKind(LOWORD(wParam), TControlKind::Radio)) ChooseRadio(Control(LOWORD(wParam)));
            break;
        }
      }
      break;
    case WM_NOTIFY: {
      const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
      // A line wider than the list is read whole on hover.
      if (header.idFrom == IdResults && header.code == LVN_GETINFOTIPW)
        ShowWholeRow(*reinterpret_cast<NMLVGETINFOTIPW*>(lParam));
      else if (header.idFrom == IdResults && FResults.Notified(header))
        ShowFindings();
      break;
    }
    case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    case WM_CTLCOLORSTATIC: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      const HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkMode(dc, TRANSPARENT);
      const int id = ::GetDlgCtrlID(control);
      if (IsKind(id, TControlKind::Link)) ::SetTextColor(dc, id == IdContact ? RGB(0, 0, 255) : RGB(0, 0, 128));
      // The button bar and what stands on it keep the system's face colour.
      if (id == IdPanel || id == IdContact) return reinterpret_cast<LRESULT>(FPanelBrush);
      return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
    }
    case WM_SETCURSOR:
      if (IsKind(::GetDlgCtrlID(reinterpret_cast<HWND>(wParam)), TControlKind::Link)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_DPICHANGED:
      // Moved to a screen of another DPI, or the user changed the scaling: the
      // system suggests where the window goes, the layout gives its size.
      if (const auto* suggested = reinterpret_cast<const RECT*>(lParam))
        ::SetWindowPos(FWindow.Get(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyDpi(HIWORD(wParam));
      return 0;
    case WM_CLOSE:
      // Alt+F4 and the close box are Cancel: typed text is not lost unasked. A
      // repair run cannot be left half done; the window closes once it ends.
      if (FRepairing)
        Terminate();
      else
        CancelClicked();
      return 0;
    case WM_ACTIVATE: {
      // The dialog manager takes the focus away with the window and gives it
      // back to the same control; to a usable one when that was switched off meanwhile.
      const LRESULT result = ::DefDlgProcW(FWindow.Get(), message, wParam, lParam);
      if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0) KeepFocusUsable();
      return result;
    }
    case SynchronizeMessage: CheckSynchronize(); return 0;
    case DeliveryNewsMessage: FSupport.ShowNews(); return 0;
    case WM_DESTROY:
      ::SetWindowLongPtrW(FWindow.Get(), GWLP_USERDATA, 0);
      FWindow.Release();
      ::PostQuitMessage(0);
      return 0;
    default: break;
  }
  return ::DefDlgProcW(FWindow.Get(), message, wParam, lParam);
}

int TMainForm::ResultLineCount() const { return FResults.Count(); }

std::wstring TMainForm::ResultLineText(int line) const { return FResults.Text(line); }

bool TMainForm::ResultLineChecked(int line) const { return FResults.Checked(line); }

void DispatchWindowMessage(MSG& message) {
  if (::IsDialogMessageW(::GetActiveWindow(), &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

int RunMessageLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) DispatchWindowMessage(message);
  return 0;
}

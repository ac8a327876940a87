#pragma once
// TMainForm: the wizard window. The pages and their controls come from the
// table in WizardPages; this class creates them, walks the page machine, and
// runs the scan and the repair of the results page; the results list
// (TResultsList) and the support request (TSupportPages) are its parts.
#include "LayoutHost.h"
#include "ResultsList.h"
#include "scan/ScanTimeChecks.h"
#include "SupportPages.h"
#include "UserReport/PostReportInet.h"
#include "WizardPages.h"
#include "common/Thread.h"
#include "common/UniqueHandle.h"
#include "common/WinApi.h"
#include "scan/Scanners.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the window checks and scans with and where it keeps its backups; the
// program uses the defaults, tests their own.
struct TWizardSettings {
  std::vector<std::function<std::unique_ptr<TScanner>()>> Scanners;
  std::wstring StoreFolder;
  // The fixed checks run when the results page opens; none when empty.
  std::function<void(const TProblemSink&)> Checks;
  // Where a support request is written and sent.
  std::wstring TemporaryFolder;
  TDeliverySettings Delivery;
  static TWizardSettings Defaults();
};

class TMainForm {
public:
  TMainForm(HINSTANCE instance, TWizardSettings settings = TWizardSettings::Defaults());
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;
  ~TMainForm();

  HWND Handle() const noexcept { return FWindow.Get(); }
  HWND Control(int id) const;
  TPage CurrentPage() const noexcept { return FPage; }
  bool ScanRunning() const;
  void Show(int showCommand);

  // The results list: one line per problem; the scan group is the last line.
  void AddProblem(std::unique_ptr<TScanProduct> problem);
  int ResultLineCount() const;
  std::wstring ResultLineText(int line) const;
  bool ResultLineChecked(int line) const;

private:
  // Every message enters here; no error goes past it into the system.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ShowError(const std::exception_ptr& error);
  bool IsKind(int id, TControlKind kind) const;
  // Places every control, font and picture at the DPI and sizes the window to it.
  void ApplyDpi(int dpi);

  void ShowPage(TPage page);
  void EnterPage();
  // Focus on a control that is shown and enabled, never on one a page change
  // or a run hid or switched off, which would leave the keyboard dead.
  void KeepFocusUsable();
  // Moves the radio group's one tab stop to the chosen button.
  void ChooseRadio(HWND chosen);
  void NextClicked();
  void BackClicked();
  void CancelClicked();
  void Terminate();

  // The fixed checks, their lines first, then the scan.
  void RunScanTimeChecks();
  void StartScan();
  void StopScan();
  void ScanProblemFound(std::unique_ptr<TCleanerScanProduct> problem);
  void ScanProgress(const std::wstring& text);
  void ScanFinished();
  // The group's findings can be looked at and chosen: the scan is over and no repair runs.
  bool FindingsAvailable() const;
  void ShowFindings();
  // Next on the results page: asks, repairs the checked lines, and says
  // what became of every problem found.
  void RepairChosen();
  // The question before a repair run of `chosen` problems: Yes to go on.
  bool RepairAgreed(size_t chosen) const;
  // Repairs the checked lines from the last to the first; tells what could not be repaired.
  void RunRepair();
  void ClearResults();
  void SetButtons(bool enabled);
  void OpenSupportPage() const;
  // What the support pages hold, with the results list's lines.
  TSupportAnswers SupportAnswers() const;
  // Builds, packs and hands the support request to its delivery thread.
  void RunSupportRequest();
  // Paints what changed, window and controls, before a long piece of work.
  void PaintNow() const;
  // A failed delivery keeps the page, with the archive to send again or save.
  void DeliveryDone(bool failed, const std::wstring& archive);
  // The ReportProgress page as a failed delivery leaves it, or as it is while one runs.
  void ShowDeliveryFailed(bool failed);
  void RetryDelivery();

  TWizardSettings FSettings;
  HINSTANCE FInstance;
  TPage FPage = TPage::None;
  TLayoutHost FLayout;  // its controls are children of FWindow, which destroys them
  // Outlive the window that shows them.
  TGdiObject FBanner;
  TIcon FIconBig, FIconSmall;
  HBRUSH FPanelBrush = nullptr;  // the system's, not ours

  TResultsList FResults;
  std::shared_ptr<TThreadControl> FScan;
  // Events of a scan that was stopped are ignored.
  unsigned FScanNumber = 0;
  bool FScanDone = false;
  bool FRepairing = false;
  // A repair run left nothing chosen behind: the support request goes back to its page.
  bool FRepaired = false;
  bool FCloseAfterRepair = false;
  TSupportPages FSupport;
  // The support request a failed delivery kept.
  std::wstring FArchive;
  // Last, so it goes first: its messages still find every other member alive.
  TWindowHandle FWindow;
  std::unique_ptr<TSynchronizeWakeUp> FWakeUp;
};

// Hands one message to the active window's keyboard handling (Tab, arrows,
// Enter, Esc, access keys) or to its window.
void DispatchWindowMessage(MSG& message);
// Runs the message loop until the application is told to terminate.
int RunMessageLoop();

/*
 * Builds the list of scanner factories and runs a worker thread that makes one scanner from each.
 * The thread runs all the scanners once per registry view and forwards each finding, and some of
 * the progress texts, to the window's thread. Start must come first, because it creates the
 * scanners and wires their callbacks to this object before the thread runs. Findings and progress
 * texts pass through a pending field that the handler reads inside Synchronize, so each handoff
 * waits for the window before the next one. The thread frees itself when it ends.
 */
#include "ScanManager.h"

#include "scan/AddRemoveScannerUnit.h"
#include "scan/AutorunsScannerUnit.h"
#include "scan/BHOScannerUnit.h"
#include "scan/COMActiveXScannerUnit.h"
#include "scan/ContextMenuScannerUnit.h"
#include "scan/FileAssociationsScannerUnit.h"
#include "scan/FileExtensionsScannerUnit.h"
#include "scan/FontsScannerUnit.h"
#include "scan/HKCUScannerUnit.h"
#include "scan/HKLMScannerUnit.h"
#include "scan/HKUScannerUnit.h"
#include "scan/HelpFilePathesScannerUnit.h"
#include "scan/HistoryScannerUnit.h"
#include "scan/Registryx86x64.h"
#include "scan/SharedDllsScannerUnit.h"
#include "scan/ShellExtensionsScannerUnit.h"
#include "scan/StartMenuScannerUnit.h"
#include "scan/ToolbarButtonsScannerUnit.h"

namespace {

template <typename TScannerClass>
TScannerFactory Register() {
  // Each call of the factory makes a new scanner.
  return [] { return std::make_unique<TScannerClass>(); };
}

}  // namespace

std::vector<TScannerFactory> ScannerRegistrations() {
  // The order of this list is the order in which the scanners run in each pass.
  return {
      Register<THKLMScanner>(),           Register<THKCUScanner>(),
      Register<THKUScanner>(),            Register<TFileExtensionsScanner>(),
      Register<TFileAssociationsScanner>(), Register<THistoryScanner>(),
      Register<TShellExtensionsScanner>(), Register<TSharedDllsScanner>(),
      Register<THelpFilePathesScanner>(), Register<TCOMActiveXScanner>(),
      Register<TAutorunsScanner>(),       Register<TContextMenuScanner>(),
      Register<TToolbarButtonsScanner>(), Register<TBHOScanner>(),
      Register<TStartMenuScanner>(),      Register<TAddRemoveScanner>(),
      Register<TFontsScanner>(),
  };
}

TScanManager::TScanManager(std::vector<TScannerFactory> registrations) : FRegistrations(std::move(registrations)) {
  SetFreeOnTerminate(true);
}

TScanManager::~TScanManager() = default;

void TScanManager::Start() {
  // Scanners are created and wired on the calling thread before Execute runs, so Execute never
  // sees FScanners change.
  RegisterScanners();
  TThread::Start();
}

void TScanManager::RegisterScanners() {
  for (const auto& create : FRegistrations) {
    std::unique_ptr<TScanner> scanner = create();
    scanner->OnProblemFound = [this](std::unique_ptr<TCleanerScanProduct> problem) { ForwardProblem(std::move(problem)); };
    scanner->OnProgress = [this](const std::wstring& text) { ForwardProgress(text); };
    // Scanners poll this check, so a stop request can end a scan partway through.
    scanner->IsStopRequested = [this] { return IsStopRequested(); };
    FScanners.push_back(std::move(scanner));
  }
}

void TScanManager::Execute() {
  // IsStopRequested reads FRunning, so stop checks report no stop only while the passes run.
  FRunning = true;
  try {
    // The view this process does not see by default first, then its own.
    if (const auto otherView = OtherRegistryView()) {
      SetRegistryViewFlag(*otherView);
      RunAllScanners();
    }
    SetRegistryViewFlag(0);
    RunAllScanners();
  } catch (...) {
    // Whatever ended the passes, the window still hears that the scan is over.
  }
  // The flag is reset here as well, because an exception may have left the other view's flag set.
  SetRegistryViewFlag(0);
  FRunning = false;
  // This call sits outside the try, so an ESynchronizeAbandoned raised by it leaves Execute.
  CallUserInterface([this] { OnFinished(); });
}

void TScanManager::RunAllScanners() {
  for (const auto& scanner : FScanners) {
    // The check runs between scanners; a scanner that is already running stops only through its
    // own polls of IsStopRequested.
    if (IsStopRequested()) return;
    try {
      scanner->Scan();
    } catch (...) {
      // One scanner's failure costs only its own part of this pass.
    }
  }
}

// Once Execute clears FRunning, any late callback is told to stop.
bool TScanManager::IsStopRequested() const { return !FRunning || Terminated(); }

void TScanManager::CallUserInterface(const std::function<void()>& handler) {
  try {
    Synchronize(handler);
  } catch (const ESynchronizeAbandoned&) {
    // The window no longer takes calls, so Control() is terminated and the exception goes on to
    // the catch in RunAllScanners or in Execute.
    Control()->Terminate();
    throw;
  }
}

void TScanManager::ForwardProblem(std::unique_ptr<TCleanerScanProduct> problem) {
  // The finding is kept in a member because the handler moves it out on the window's thread while
  // this thread waits in Synchronize.
  FPendingProblem = std::move(problem);
  CallUserInterface([this] { OnProblemFound(std::move(FPendingProblem)); });
}

void TScanManager::ForwardProgress(const std::wstring& text) {
  // One text in 81 reaches the window; the count runs on across scanners and passes.
  if (FProgressCounter < 80) {
    ++FProgressCounter;
    return;
  }
  FPendingProgress = text;
  CallUserInterface([this] { OnProgress(FPendingProgress); });
  FProgressCounter = 0;
}

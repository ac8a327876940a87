#include "ScanManager.h"

#include "core/Logger.h"
#include "common/TextCodec.h"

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
#include "registry/Registryx86x64.h"
#include "scan/SharedDllsScannerUnit.h"
#include "scan/ShellExtensionsScannerUnit.h"
#include "scan/StartMenuScannerUnit.h"
#include "scan/TasksScannerUnit.h"
#include "scan/ToolbarButtonsScannerUnit.h"

namespace {

template <typename TScannerClass>
TScannerFactory Register() {
  return [] { return std::make_unique<TScannerClass>(); };
}

}  // namespace

std::vector<TScannerFactory> ScannerRegistrations() {
  return {
      Register<THKLMScanner>(),
      Register<THKCUScanner>(),
      Register<THKUScanner>(),
      Register<TFileExtensionsScanner>(),
      Register<TFileAssociationsScanner>(),
      Register<THistoryScanner>(),
      Register<TShellExtensionsScanner>(),
      Register<TSharedDllsScanner>(),
      Register<THelpFilePathesScanner>(),
      Register<TCOMActiveXScanner>(),
      Register<TAutorunsScanner>(),
      Register<TContextMenuScanner>(),
      Register<TToolbarButtonsScanner>(),
      Register<TBHOScanner>(),
      Register<TStartMenuScanner>(),
      Register<TAddRemoveScanner>(),
      Register<TFontsScanner>(),
      Register<TTasksScanner>(),
  };
}

TScanManager::TScanManager(std::vector<TScannerFactory> registrations) : FRegistrations(std::move(registrations)) {
  SetFreeOnTerminate(true);
}

TScanManager::~TScanManager() = default;

void TScanManager::Start() {
  RegisterScanners();
  TThread::Start();
}

void TScanManager::RegisterScanners() {
  const auto fileSystem = std::make_shared<TFileExistence>();
  const auto reported = std::make_shared<TReportedObjects>();
  const auto walked = std::make_shared<TWalkedKeys>();
  for (const auto& create : FRegistrations) {
    std::unique_ptr<TScanner> scanner = create();
    scanner->FileSystem = fileSystem;
    scanner->Reported = reported;
    scanner->Walked = walked;
    scanner->OnProblemFound = [this](std::unique_ptr<TCleanerScanProduct> problem) {
      ForwardProblem(std::move(problem));
    };
    scanner->OnProgress = [this](const std::wstring& text) { ForwardProgress(text); };
    scanner->OnNotice = [this](const std::wstring& text) { ForwardNotice(text); };
    scanner->IsStopRequested = [this] { return IsStopRequested(); };
    FScanners.push_back(std::move(scanner));
  }
}

void TScanManager::Execute() {
  FRunning = true;
  try {
    // The view this process does not see by default first, then its own.
    if (const auto otherView = OtherRegistryView()) RunAllScanners(*otherView);
    RunAllScanners(0);
  } catch (...) {
    // Whatever ended the passes, the window still hears that the scan is over.
    WriteLog(L"the scan ended early: " + ErrorText(std::current_exception()));
  }
  SetRegistryViewFlag(0);
  FRunning = false;
  try {
    DeliverProblems();
  } catch (...) {
    // As with a scanner's own delivery: the window still hears that the scan is over.
    WriteLog(L"findings were not taken: " + ErrorText(std::current_exception()));
  }
  CallUserInterface([this] { OnFinished(); });
}

void TScanManager::RunAllScanners(TRegistryView view) {
  SetRegistryViewFlag(view);
  for (const auto& scanner : FScanners) {
    if (IsStopRequested()) return;
    try {
      scanner->PassView = view;
      scanner->Scan();
    } catch (...) {
      // One scanner's failure costs only the rest of its own part of this
      // pass: what it found so far still goes to the window.
      WriteLog(L"a scanner stopped: " + ErrorText(std::current_exception()));
    }
    try {
      DeliverProblems();
    } catch (const ESynchronizeAbandoned&) {
      throw;
    } catch (const std::exception& error) {
      // The window's handler failed on a finding: the rest of this batch is lost, the scan goes on.
      WriteLog(L"findings were not taken: " + ErrorText(error));
    }
  }
}

bool TScanManager::IsStopRequested() const { return !FRunning || Terminated(); }

void TScanManager::CallUserInterface(const std::function<void()>& handler) {
  try {
    Synchronize(handler);
  } catch (const ESynchronizeAbandoned&) {
    Control()->Terminate();
    throw;
  }
}

void TScanManager::ForwardProblem(std::unique_ptr<TCleanerScanProduct> problem) {
  FPendingProblems.push_back(std::move(problem));
  if (FPendingProblems.size() >= 256) DeliverProblems();
}

void TScanManager::DeliverProblems() {
  if (FPendingProblems.empty()) return;
  CallUserInterface([this] {
    // Taken one by one, so that a handler's error leaves the rest undelivered.
    std::vector<std::unique_ptr<TCleanerScanProduct>> problems = std::move(FPendingProblems);
    FPendingProblems.clear();
    for (auto& problem : problems) OnProblemFound(std::move(problem));
  });
}

void TScanManager::ForwardProgress(const std::wstring& text) {
  // One text in 81 reaches the window; the count runs on across scanners and passes.
  if (FProgressCounter < 80) {
    ++FProgressCounter;
    return;
  }
  // The window hears of the findings before it hears of keys walked after them.
  DeliverProblems();
  FPendingProgress = text;
  CallUserInterface([this] { OnProgress(FPendingProgress); });
  FProgressCounter = 0;
}

void TScanManager::ForwardNotice(const std::wstring& text) {
  // Outside the progress count: a notice is never one of the texts left out.
  DeliverProblems();
  FPendingProgress = text;
  CallUserInterface([this] { OnNotice(FPendingProgress); });
}

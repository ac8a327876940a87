#pragma once
// TScanManager: the worker thread of one scan. It creates the registered
// scanners, runs them all once in the process's other registry view (where
// there is one) and once in its own view, and hands every finding and one
// progress text in 81 to the user-interface thread through blocking calls.
// Findings travel in small batches (each still reaches OnProblemFound once,
// in order): a blocking call per finding would cost more than the scan.
// It frees itself, with its scanners, on its own thread when done; the
// creator keeps only its Control() to ask it to stop.
//
// The four events must be set before Start. OnFinished comes exactly once,
// after the last OnProblemFound, unless the user-interface thread has
// stopped taking calls.
#include "common/Thread.h"
#include "scan/Scanners.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using TScannerFactory = std::function<std::unique_ptr<TScanner>()>;

// The area scanners in the order they run in each pass.
std::vector<TScannerFactory> ScannerRegistrations();

class TScanManager : public TThread {
public:
  explicit TScanManager(std::vector<TScannerFactory> registrations = ScannerRegistrations());
  ~TScanManager() override;

  // Creates the scanners, then lets the thread run. Call once.
  void Start();

  std::function<void(std::unique_ptr<TCleanerScanProduct>)> OnProblemFound;
  std::function<void(const std::wstring&)> OnProgress;
  // An area the scan could not examine, in one line; it is logged too.
  std::function<void(const std::wstring&)> OnNotice;
  std::function<void()> OnFinished;

protected:
  void Execute() override;

private:
  void RegisterScanners();
  // One pass in the view: the flag the registry layer reads by, and each scanner's PassView.
  void RunAllScanners(TRegistryView view);
  void ForwardProblem(std::unique_ptr<TCleanerScanProduct> problem);
  // Hands the findings gathered so far to the window.
  void DeliverProblems();
  void ForwardProgress(const std::wstring& text);
  void ForwardNotice(const std::wstring& text);
  bool IsStopRequested() const;
  // A blocking call that also stops the scan once no one takes calls any more.
  void CallUserInterface(const std::function<void()>& handler);

  std::atomic<bool> FRunning{false};
  std::vector<TScannerFactory> FRegistrations;
  std::vector<std::unique_ptr<TScanner>> FScanners;
  std::wstring FPendingProgress;
  int FProgressCounter = 0;
  std::vector<std::unique_ptr<TCleanerScanProduct>> FPendingProblems;
};

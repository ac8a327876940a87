#pragma once
// TThread: a worker thread that is created suspended, started once, may free
// itself when its work is done, and reaches the user-interface thread only
// through Synchronize, a blocking call that runs a function there and raises
// its error again on the worker.
//
// The user-interface thread is the one that constructs the first TThread.
// The calls wait in a queue of their own, not in a window's: that thread runs
// them in CheckSynchronize, which its waits (PumpMessagesUntilFinished,
// ProcessPendingMessages) call, so a console program needs no window. A
// program with a window registers a TSynchronizeWakeUp that posts itself a
// message, so that the calls also run inside modal loops (message boxes).
// Before its message loop ends for good it calls AbandonSynchronousCalls, so
// that no worker waits on it forever, and then WaitForAllThreads.
#include "UniqueHandle.h"
#include "Win32Error.h"
#include "WinApi.h"

#include <atomic>
#include <functional>
#include <memory>

// Raised by Synchronize once the user-interface thread no longer takes calls.
class ESynchronizeAbandoned : public EPathmenderError {
public:
  ESynchronizeAbandoned() : EPathmenderError("the user-interface thread no longer takes calls") {}
  std::wstring Message() const override { return L"the user-interface thread no longer takes calls"; }
};

// What others may keep of a thread whose object may free itself: a stop
// request and a wait for its end.
class TThreadControl {
public:
  TThreadControl();
  void Terminate() noexcept { FTerminated.store(true); }
  bool Terminated() const noexcept { return FTerminated.load(); }
  // True when the thread's work (Execute and, with free-on-terminate, its destruction) is over.
  bool WaitFor(DWORD milliseconds) const;

private:
  friend class TThread;
  friend void PumpMessagesUntilFinished(const TThreadControl& control);
  std::atomic<bool> FTerminated{false};
  TKernelHandle FFinished;  // manual-reset event
};

class TThread {
public:
  // Creates the operating-system thread suspended. One destroyed without
  // having been started ends without running Execute.
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Resumes the thread; call once. With FreeOnTerminate the caller must not
  // touch the object afterwards, only its Control().
  void Start();
  void SetFreeOnTerminate(bool value) noexcept { FFreeOnTerminate = value; }
  std::shared_ptr<TThreadControl> Control() const { return FControl; }
  bool Terminated() const noexcept { return FControl->Terminated(); }

protected:
  virtual void Execute() = 0;
  // Runs the function on the user-interface thread and waits for it; its
  // exception is raised again here. Raises ESynchronizeAbandoned when the
  // user-interface thread no longer takes calls.
  void Synchronize(const std::function<void()>& function);

private:
  static DWORD WINAPI ThreadProc(void* parameter);

  TKernelHandle FHandle;
  bool FFreeOnTerminate = false;
  bool FStarted = false;
  std::shared_ptr<TThreadControl> FControl;
};

// Runs the Synchronize calls that are waiting; true when it ran any.
// User-interface thread only.
bool CheckSynchronize();

// While it lives, its function is called (on the worker) each time a call is
// queued; the function must only post, never wait.
class TSynchronizeWakeUp {
public:
  explicit TSynchronizeWakeUp(std::function<void()> wakeUp);
  ~TSynchronizeWakeUp();
  TSynchronizeWakeUp(const TSynchronizeWakeUp&) = delete;
  TSynchronizeWakeUp& operator=(const TSynchronizeWakeUp&) = delete;
};

// From now on every waiting and every new Synchronize call raises
// ESynchronizeAbandoned instead of waiting. User-interface thread only.
void AbandonSynchronousCalls();
// Waits until every started thread has finished, at most the given time; true when all have.
bool WaitForAllThreads(DWORD milliseconds);

// Runs the waiting calls and dispatches the messages waiting for this thread,
// then returns; a quit request stays for the main loop to see.
void ProcessPendingMessages();
// Runs this thread's calls and messages until the thread behind the control
// has finished; for a user-interface thread waiting on a worker.
void PumpMessagesUntilFinished(const TThreadControl& control);

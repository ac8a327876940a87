#pragma once
// TThread: a worker thread that is created suspended, started once, may free
// itself when its work is done, and reaches the user-interface thread only
// through Synchronize, a blocking call that runs a function there and raises
// its error again on the worker.
//
// The user-interface thread is the one that constructs the first TThread; it
// must run a message loop for Synchronize to make progress. Before that loop
// ends for good it calls AbandonSynchronousCalls, so that no worker waits on
// it forever, and then WaitForAllThreads.
#include "UniqueHandle.h"
#include "WinApi.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

// Raised by Synchronize once the user-interface thread no longer takes calls.
class ESynchronizeAbandoned : public std::runtime_error {
public:
  ESynchronizeAbandoned() : std::runtime_error("the user-interface thread no longer takes calls") {}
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
  std::atomic<bool> FTerminated{false};
  TKernelHandle FFinished;  // manual-reset event
};

class TThread {
public:
  // Creates the operating-system thread suspended.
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

// From now on every waiting and every new Synchronize call raises
// ESynchronizeAbandoned instead of waiting. User-interface thread only.
void AbandonSynchronousCalls();
// Waits until every started thread has finished, at most the given time; true when all have.
bool WaitForAllThreads(DWORD milliseconds);

// Dispatches the messages waiting for this thread and returns; a quit request
// stays for the main loop to see.
void ProcessPendingMessages();
// Runs this thread's message loop until the thread behind the control has
// finished; for a user-interface thread waiting on a worker.
void PumpMessagesUntilFinished(const TThreadControl& control);

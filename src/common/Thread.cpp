#include "Thread.h"

#include "Win32Error.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

enum class TCallState { Pending, Running, Done, Abandoned };

struct TSynchronousCall {
  std::function<void()> Function;
  std::exception_ptr Error;
  std::atomic<TCallState> State{TCallState::Pending};
  TKernelHandle Done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The user-interface thread's side: the queue of calls, who to wake when one
// arrives, and the state every worker shares.
class TSynchronizer {
public:
  TSynchronizer()
      : FCallsWaiting(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        FAbandoned(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        FAllFinished(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
    if (!FCallsWaiting || !FAbandoned || !FAllFinished) ThrowLastError(L"CreateEventW", L"thread synchronisation");
  }

  DWORD UiThreadId() const { return FUiThreadId; }
  HANDLE AbandonedEvent() const { return FAbandoned.Get(); }
  HANDLE CallsWaitingEvent() const { return FCallsWaiting.Get(); }

  void Post(std::shared_ptr<TSynchronousCall> call) {
    std::vector<std::function<void()>> wakeUps;
    {
      std::lock_guard lock(FQueueLock);
      FQueue.push_back(std::move(call));
      ::SetEvent(FCallsWaiting.Get());
      for (const auto& [owner, wakeUp] : FWakeUps) wakeUps.push_back(wakeUp);
    }
    for (const auto& wakeUp : wakeUps) wakeUp();
  }

  bool RunWaitingCalls() {
    std::deque<std::shared_ptr<TSynchronousCall>> calls;
    {
      std::lock_guard lock(FQueueLock);
      calls.swap(FQueue);
      ::ResetEvent(FCallsWaiting.Get());
    }
    for (const auto& call : calls) Run(*call);
    return !calls.empty();
  }

  void AddWakeUp(const void* owner, std::function<void()> wakeUp) {
    std::lock_guard lock(FQueueLock);
    FWakeUps.emplace_back(owner, std::move(wakeUp));
  }
  void RemoveWakeUp(const void* owner) {
    std::lock_guard lock(FQueueLock);
    std::erase_if(FWakeUps, [owner](const auto& entry) { return entry.first == owner; });
  }

  void Abandon() { ::SetEvent(FAbandoned.Get()); }

  void ThreadStarted() {
    std::lock_guard lock(FCountLock);
    if (FRunning++ == 0) ::ResetEvent(FAllFinished.Get());
  }
  void ThreadFinished() {
    std::lock_guard lock(FCountLock);
    if (--FRunning == 0) ::SetEvent(FAllFinished.Get());
  }
  bool WaitForAll(DWORD milliseconds) const {
    return ::WaitForSingleObject(FAllFinished.Get(), milliseconds) == WAIT_OBJECT_0;
  }

private:
  static void Run(TSynchronousCall& call) {
    TCallState expected = TCallState::Pending;
    if (!call.State.compare_exchange_strong(expected, TCallState::Running)) return;  // its worker gave up
    try {
      call.Function();
    } catch (...) {
      call.Error = std::current_exception();
    }
    call.State.store(TCallState::Done);
    ::SetEvent(call.Done.Get());
  }

  const DWORD FUiThreadId = ::GetCurrentThreadId();
  std::mutex FQueueLock;
  std::deque<std::shared_ptr<TSynchronousCall>> FQueue;
  std::vector<std::pair<const void*, std::function<void()>>> FWakeUps;
  TKernelHandle FCallsWaiting;  // manual-reset: set while the queue may hold calls
  TKernelHandle FAbandoned;
  TKernelHandle FAllFinished;
  std::mutex FCountLock;
  int FRunning = 0;
};

// Created by the first TThread, on the user-interface thread; lives until the process ends.
TSynchronizer& Synchronizer() {
  static TSynchronizer synchronizer;
  return synchronizer;
}

}  // namespace

TThreadControl::TThreadControl() : FFinished(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool TThreadControl::WaitFor(DWORD milliseconds) const {
  return ::WaitForSingleObject(FFinished.Get(), milliseconds) == WAIT_OBJECT_0;
}

TThread::TThread() : FControl(std::make_shared<TThreadControl>()) {
  Synchronizer();
  FHandle.Reset(::CreateThread(nullptr, 0, &TThread::ThreadProc, this, CREATE_SUSPENDED, nullptr));
  if (!FHandle) ThrowLastError(L"CreateThread", L"worker thread");
}

TThread::~TThread() {
  if (FStarted) return;
  // Never started (its owner failed before Start): let it run only to its
  // first check, so it ends cleanly, and tell anyone holding its control.
  ::ResumeThread(FHandle.Get());
  ::WaitForSingleObject(FHandle.Get(), INFINITE);
  ::SetEvent(FControl->FFinished.Get());
}

void TThread::Start() {
  FStarted = true;
  Synchronizer().ThreadStarted();
  ::ResumeThread(FHandle.Get());
}

DWORD WINAPI TThread::ThreadProc(void* parameter) {
  auto* thread = static_cast<TThread*>(parameter);
  if (!thread->FStarted) return 0;  // its destructor is waiting for this
  const std::shared_ptr<TThreadControl> control = thread->FControl;
  try {
    thread->Execute();
  } catch (...) {
    // Our threads catch their own errors; one that still leaves Execute ends
    // the thread, and only the debugger's channel is left to hear it here.
    ::OutputDebugStringW((L"Pathmender thread ended by an error: " + ErrorText(std::current_exception())).c_str());
  }
  if (thread->FFreeOnTerminate) delete thread;
  ::SetEvent(control->FFinished.Get());
  Synchronizer().ThreadFinished();
  return 0;
}

void TThread::Synchronize(const std::function<void()>& function) {
  TSynchronizer& synchronizer = Synchronizer();
  if (::GetCurrentThreadId() == synchronizer.UiThreadId()) {
    function();
    return;
  }
  if (::WaitForSingleObject(synchronizer.AbandonedEvent(), 0) == WAIT_OBJECT_0) throw ESynchronizeAbandoned();
  auto call = std::make_shared<TSynchronousCall>();
  call->Function = function;
  synchronizer.Post(call);
  const HANDLE waits[] = {call->Done.Get(), synchronizer.AbandonedEvent()};
  if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    TCallState expected = TCallState::Pending;
    if (call->State.compare_exchange_strong(expected, TCallState::Abandoned)) throw ESynchronizeAbandoned();
    // The call is already running on the user-interface thread: let it finish.
    ::WaitForSingleObject(call->Done.Get(), INFINITE);
  }
  if (call->Error) std::rethrow_exception(call->Error);
}

bool CheckSynchronize() { return Synchronizer().RunWaitingCalls(); }

TSynchronizeWakeUp::TSynchronizeWakeUp(std::function<void()> wakeUp) {
  Synchronizer().AddWakeUp(this, std::move(wakeUp));
}

TSynchronizeWakeUp::~TSynchronizeWakeUp() { Synchronizer().RemoveWakeUp(this); }

void AbandonSynchronousCalls() { Synchronizer().Abandon(); }

bool WaitForAllThreads(DWORD milliseconds) { return Synchronizer().WaitForAll(milliseconds); }

namespace {

// Dispatches what waits in this thread's queue; a quit request is taken out
// and its code returned, for the caller to put back when it is done.
std::optional<int> DispatchWaitingMessages() {
  std::optional<int> quit;
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = static_cast<int>(message.wParam);
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return quit;
}

}  // namespace

void ProcessPendingMessages() {
  CheckSynchronize();
  if (const auto quit = DispatchWaitingMessages()) ::PostQuitMessage(*quit);
}

void PumpMessagesUntilFinished(const TThreadControl& control) {
  const HANDLE waits[] = {control.FFinished.Get(), Synchronizer().CallsWaitingEvent()};
  std::optional<int> quit;
  while (::MsgWaitForMultipleObjects(2, waits, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    CheckSynchronize();
    if (const auto seen = DispatchWaitingMessages()) quit = seen;
  }
  if (quit) ::PostQuitMessage(*quit);
}

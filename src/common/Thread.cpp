#include "Thread.h"

#include "Win32Error.h"

#include <mutex>

namespace {

constexpr UINT SynchronizeMessage = WM_APP + 1;

enum class TCallState { Pending, Running, Done, Abandoned };

struct TSynchronousCall {
  std::function<void()> Function;
  std::exception_ptr Error;
  std::atomic<TCallState> State{TCallState::Pending};
  TKernelHandle Done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// The user-interface thread's side: a message-only window that runs the calls
// posted to it, and the state every worker shares.
class TSynchronizer {
public:
  TSynchronizer() {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TSynchronizer::WindowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PathmenderSynchronizer";
    ::RegisterClassExW(&windowClass);
    FWindow = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                windowClass.hInstance, nullptr);
    if (FWindow == nullptr) throw EWin32Error(::GetLastError(), L"CreateWindowExW", L"message-only window");
    FAbandoned.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    FAllFinished.Reset(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
  }

  DWORD UiThreadId() const { return FUiThreadId; }
  HANDLE AbandonedEvent() const { return FAbandoned.Get(); }

  void Post(std::shared_ptr<TSynchronousCall> call) {
    auto* carried = new std::shared_ptr<TSynchronousCall>(std::move(call));
    if (!::PostMessageW(FWindow, SynchronizeMessage, 0, reinterpret_cast<LPARAM>(carried))) {
      delete carried;
      throw ESynchronizeAbandoned();
    }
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
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != SynchronizeMessage) return ::DefWindowProcW(window, message, wParam, lParam);
    const std::unique_ptr<std::shared_ptr<TSynchronousCall>> carried(
        reinterpret_cast<std::shared_ptr<TSynchronousCall>*>(lParam));
    TSynchronousCall& call = **carried;
    TCallState expected = TCallState::Pending;
    if (!call.State.compare_exchange_strong(expected, TCallState::Running)) return 0;  // its worker gave up
    try {
      call.Function();
    } catch (...) {
      call.Error = std::current_exception();
    }
    call.State.store(TCallState::Done);
    ::SetEvent(call.Done.Get());
    return 0;
  }

  const DWORD FUiThreadId = ::GetCurrentThreadId();
  HWND FWindow = nullptr;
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
  if (!FHandle) throw EWin32Error(::GetLastError(), L"CreateThread", L"worker thread");
}

TThread::~TThread() {
  // A thread that was never started is ended without running its work.
  if (!FStarted) ::TerminateThread(FHandle.Get(), 0);
}

void TThread::Start() {
  FStarted = true;
  Synchronizer().ThreadStarted();
  ::ResumeThread(FHandle.Get());
}

DWORD WINAPI TThread::ThreadProc(void* parameter) {
  auto* thread = static_cast<TThread*>(parameter);
  const std::shared_ptr<TThreadControl> control = thread->FControl;
  try {
    thread->Execute();
  } catch (...) {
    // An error that leaves Execute ends the thread; there is no one to tell.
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

void AbandonSynchronousCalls() { Synchronizer().Abandon(); }

bool WaitForAllThreads(DWORD milliseconds) { return Synchronizer().WaitForAll(milliseconds); }

void ProcessPendingMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void PumpMessagesUntilFinished(const TThreadControl& control) {
  while (!control.WaitFor(0)) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    ProcessPendingMessages();
  }
}

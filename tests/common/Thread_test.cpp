#include "common/Thread.h"

#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Runs a function on its own thread; the function may call Synchronize.
class TProbeThread : public TThread {
public:
  explicit TProbeThread(std::function<void(TProbeThread&)> work) : FWork(std::move(work)) {}
  using TThread::Synchronize;

protected:
  void Execute() override { FWork(*this); }

private:
  std::function<void(TProbeThread&)> FWork;
};

TEST(ThreadTest, SynchronizeRunsOnTheCreatingThreadAndRaisesItsErrorOnTheWorker) {
  const DWORD uiThread = ::GetCurrentThreadId();
  DWORD ranOn = 0;
  std::string caught;
  std::atomic<bool> done{false};
  auto* thread = new TProbeThread([&](TProbeThread& self) {
    self.Synchronize([&] { ranOn = ::GetCurrentThreadId(); });
    try {
      self.Synchronize([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    done = true;
  });
  thread->SetFreeOnTerminate(true);
  const auto control = thread->Control();
  thread->Start();
  ASSERT_TRUE(PumpMessagesUntil([&] { return control->WaitFor(0); }, 10000));
  EXPECT_TRUE(done);
  EXPECT_EQ(ranOn, uiThread);
  EXPECT_EQ(caught, "handler failed");
}

TEST(ThreadTest, ControlOutlivesAFreedThread) {
  auto* thread = new TProbeThread([](TProbeThread&) {});
  thread->SetFreeOnTerminate(true);
  const auto control = thread->Control();
  thread->Start();
  EXPECT_TRUE(control->WaitFor(5000));
  EXPECT_FALSE(control->Terminated());
  control->Terminate();  // harmless once the thread is gone
  EXPECT_TRUE(control->Terminated());
}

TEST(ThreadTest, AbandonedCallsReleaseAWaitingWorker) {
  // Abandoning is for good, so it runs in a process of its own.
  EXPECT_EXIT(
      {
        std::atomic<bool> abandoned{false};
        auto* thread = new TProbeThread([&](TProbeThread& self) {
          try {
            self.Synchronize([] {});  // no one pumps messages: this would wait forever
          } catch (const ESynchronizeAbandoned&) {
            abandoned = true;
          }
        });
        thread->SetFreeOnTerminate(true);
        thread->Start();
        ::Sleep(200);
        AbandonSynchronousCalls();
        const bool ended = WaitForAllThreads(5000);
        std::exit(ended && abandoned ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Counts this process's windows, message-only ones included.
int WindowsOfThisProcess() {
  int count = 0;
  for (const HWND parent : {HWND(nullptr), HWND_MESSAGE}) {
    for (HWND window = ::FindWindowExW(parent, nullptr, nullptr, nullptr); window != nullptr;
         window = ::FindWindowExW(parent, window, nullptr, nullptr)) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(window, &process);
      if (process == ::GetCurrentProcessId()) ++count;
    }
  }
  return count;
}

TEST(ThreadTest, CallsReachAThreadThatHasNoWindow) {
  int calls = 0;
  auto* thread = new TProbeThread([&](TProbeThread& self) {
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ++calls; });
  });
  thread->SetFreeOnTerminate(true);
  const auto control = thread->Control();
  thread->Start();
  PumpMessagesUntilFinished(*control);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(WindowsOfThisProcess(), 0);
}

TEST(ThreadTest, EveryQueuedCallWakesTheRegisteredWindow) {
  // A modal loop of the system dispatches messages but knows nothing of the
  // queue: a wake-up message is how the calls get through it.
  std::atomic<int> calls{0};
  std::atomic<int> woken{0};
  TSynchronizeWakeUp wakeUp([&] { ++woken; });
  auto* thread = new TProbeThread([&](TProbeThread& self) { self.Synchronize([&] { ++calls; }); });
  thread->SetFreeOnTerminate(true);
  const auto control = thread->Control();
  thread->Start();
  ASSERT_TRUE(PumpMessagesUntil([&] { return control->WaitFor(0); }, 10000));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(woken, 1);
}

TEST(ThreadTest, AThreadDestroyedBeforeItsStartEndsWithoutRunningItsWork) {
  bool ran = false;
  std::shared_ptr<TThreadControl> control;
  {
    TProbeThread thread([&](TProbeThread&) { ran = true; });
    control = thread.Control();
  }
  EXPECT_TRUE(control->WaitFor(0));  // no one waits for it forever
  EXPECT_FALSE(ran);
}

// The thread's entry is called by the system: an error leaving the work ends
// the worker there, never the process, and the thread still frees itself.
TEST(ThreadTest, AnErrorLeavingTheWorkEndsOnlyThatThread) {
  auto* thread = new TProbeThread([](TProbeThread&) { throw std::runtime_error("the work failed"); });
  const std::shared_ptr<TThreadControl> control = thread->Control();
  thread->SetFreeOnTerminate(true);
  thread->Start();
  EXPECT_TRUE(control->WaitFor(30000));
}

}  // namespace

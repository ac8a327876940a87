/*
 * RunWatched starts the work on a detached thread and then loops on the calling thread, running
 * posted news and checking for the work's end or a stall. The two threads share only TState
 * through a shared_ptr, which lives until both have let go of it. News and the work's end are
 * handed over under Lock, and each hand-over is followed by setting the Wake event.
 */
#include "WatchedWork.h"

#include "UniqueHandle.h"
#include "Win32Error.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct TWorkWatch::TState {
  std::atomic<ULONGLONG> LastBeat{::GetTickCount64()};
  std::atomic<bool> GivenUp{false};
  std::mutex Lock;
  std::vector<std::function<void()>> News;
  bool Ended = false;
  std::exception_ptr Error;
  // Auto-reset and unsignalled at first: each SetEvent wakes one wait, and a signal set while the
  // loop is busy stays for its next wait.
  TKernelHandle Wake{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

void TWorkWatch::Beat() noexcept { FState->LastBeat.store(::GetTickCount64()); }

bool TWorkWatch::GivenUp() const noexcept { return FState->GivenUp.load(); }

void TWorkWatch::Post(std::function<void()> news) {
  {
    const std::lock_guard guard(FState->Lock);
    if (FState->GivenUp.load()) return;
    FState->News.push_back(std::move(news));
  }
  ::SetEvent(FState->Wake.Get());
}

TWatchedEnd RunWatched(std::function<void(TWorkWatch& watch)> work, DWORD stallLimit) {
  auto state = std::make_shared<TWorkWatch::TState>();
  if (!state->Wake) ThrowLastError(L"CreateEventW", L"a watched work's wake-up");
  // Detached: a thread held in a system call for good must not hold us.
  std::thread([state, work = std::move(work)] {
    TWorkWatch watch(state);
    std::exception_ptr error;
    try {
      work(watch);
    } catch (...) {
      error = std::current_exception();
    }
    {
      const std::lock_guard guard(state->Lock);
      state->Ended = true;
      state->Error = error;
    }
    ::SetEvent(state->Wake.Get());
  }).detach();

  std::exception_ptr newsError;
  for (;;) {
    ::WaitForSingleObject(state->Wake.Get(), 500);
    std::vector<std::function<void()>> news;
    bool ended = false;
    {
      const std::lock_guard guard(state->Lock);
      news.swap(state->News);
      ended = state->Ended;
    }
    for (auto& item : news) {
      if (newsError) break;
      try {
        item();
      } catch (...) {
        newsError = std::current_exception();
        state->GivenUp.store(true);
      }
    }
    if (ended) {
      // A news error is raised in preference to the work's own error.
      if (newsError) std::rethrow_exception(newsError);
      const std::lock_guard guard(state->Lock);
      if (state->Error) std::rethrow_exception(state->Error);
      return TWatchedEnd::Finished;
    }
    // Tick counts in milliseconds: with the last beat at 10000, now at 40000 and a limit of 30000,
    // 30000 >= 30000 gives Stalled.
    if (::GetTickCount64() - state->LastBeat.load() >= stallLimit) {
      {
        const std::lock_guard guard(state->Lock);
        // It may have ended just now: then it did not stall.
        if (state->Ended) continue;
        state->GivenUp.store(true);
        state->News.clear();
      }
      if (newsError) std::rethrow_exception(newsError);
      return TWatchedEnd::Stalled;
    }
  }
}

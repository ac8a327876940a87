#pragma once
// Work that must end in bounded time although a system call under it may
// never return (Wine's send() on a listening socket is one): it runs on a
// thread of its own, beats whenever it makes headway, and is given up when
// no beat came for the limit. It shares only its TWorkWatch with the caller,
// so it may outlive the wait; the caller's objects are reached only through
// news, which run on the waiting thread and are dropped once the work is
// given up.
#include "WinApi.h"

#include <exception>
#include <functional>
#include <memory>

class TWorkWatch {
public:
  void Beat() noexcept;
  // True once the waiter gave up or a news failed: the work stops as soon as it can.
  bool GivenUp() const noexcept;
  // Runs the function on the waiting thread, after the news posted before it.
  void Post(std::function<void()> news);

  struct TState;
  explicit TWorkWatch(std::shared_ptr<TState> state) : FState(std::move(state)) {}

private:
  std::shared_ptr<TState> FState;
};

enum class TWatchedEnd { Finished, Stalled };

// Runs work on a new thread and its news on this one until the work ends
// (Finished; its error is raised here) or has not beaten for stallLimit
// milliseconds (Stalled; its later news and error go nowhere). An error of a
// news gives the work up and is raised here once the work has ended or stalled.
TWatchedEnd RunWatched(std::function<void(TWorkWatch& watch)> work, DWORD stallLimit);

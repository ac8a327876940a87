#pragma once
// Undoing on a way out by an exception: the clean-up runs when the scope is
// left before Dismiss, so the work it guards takes its part back on any
// failure without a catch that only cleans up and raises again.
#include <utility>

template <typename TCleanup>
class TScopeExit {
public:
  explicit TScopeExit(TCleanup cleanup) : FCleanup(std::move(cleanup)) {}
  ~TScopeExit() {
    if (FArmed) FCleanup();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  // The work succeeded: there is nothing to take back.
  void Dismiss() noexcept { FArmed = false; }

private:
  TCleanup FCleanup;
  bool FArmed = true;
};

#pragma once
// Our code called back by the system or by a C library: an error must not
// unwind through their frames (the 32-bit build's unwinder finds no way
// through them and ends the program). The guard keeps the first error, the
// callback answers its abort value and, once kept, answers it without running
// again; the code that made the call raises the error when the call returned.
#include <exception>
#include <utility>

class TCallbackGuard {
public:
  template <typename TResult, typename TBody>
  TResult Guarded(TResult abort, TBody body) noexcept {
    if (FError) return abort;
    try {
      return body();
    } catch (...) {
      FError = std::current_exception();
      return abort;
    }
  }

  // Raises the kept error, once.
  void RaiseKept() {
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
  }

private:
  std::exception_ptr FError;
};

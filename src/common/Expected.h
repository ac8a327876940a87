#pragma once
// A result that may fail without raising: the value, or the failure kept as
// the error it would raise (an EWin32Error with the system's own code, or an
// EUserError's words), so that whoever must stop can raise it unchanged and
// whoever goes on can say why.
#include "Win32Error.h"

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

// Whether the failure is an E (or derived from one).
template <typename E>
bool FailureIs(const std::exception_ptr& failure) noexcept {
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

template <typename T>
class TExpected {
public:
  TExpected(T value) : FValue(std::move(value)) {}
  template <typename E, typename = std::enable_if_t<std::is_base_of_v<std::exception, E>>>
  TExpected(const E& failure) : FFailure(std::make_exception_ptr(failure)) {}
  // A failure caught as it was raised.
  explicit TExpected(std::exception_ptr failure) : FFailure(std::move(failure)) {}

  explicit operator bool() const noexcept { return FValue.has_value(); }
  // The value; raises the failure when there is none.
  T& Value() & {
    if (!FValue) std::rethrow_exception(FFailure);
    return *FValue;
  }
  const T& Value() const& {
    if (!FValue) std::rethrow_exception(FFailure);
    return *FValue;
  }
  T&& Value() && { return std::move(Value()); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }
  // Why there is no value, in words; empty when there is one.
  std::wstring Why() const { return FValue ? std::wstring() : ErrorText(FFailure); }
  template <typename E>
  bool FailedWith() const noexcept {
    return FailureIs<E>(FFailure);
  }

private:
  std::optional<T> FValue;
  std::exception_ptr FFailure;
};

// Success with nothing to give, or the failure.
template <>
class TExpected<void> {
public:
  TExpected() = default;
  template <typename E, typename = std::enable_if_t<std::is_base_of_v<std::exception, E>>>
  TExpected(const E& failure) : FFailure(std::make_exception_ptr(failure)) {}
  explicit TExpected(std::exception_ptr failure) : FFailure(std::move(failure)) {}

  explicit operator bool() const noexcept { return !FFailure; }
  // Raises the failure, when there is one.
  void Value() const {
    if (FFailure) std::rethrow_exception(FFailure);
  }
  std::wstring Why() const { return FFailure ? ErrorText(FFailure) : std::wstring(); }
  template <typename E>
  bool FailedWith() const noexcept {
    return FailureIs<E>(FFailure);
  }

private:
  std::exception_ptr FFailure;
};

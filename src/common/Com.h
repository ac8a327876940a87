#pragma once
// COM on this thread and owners of interface pointers.
#include "WinApi.h"

#include <objbase.h>

#include <utility>

// COM for the object's lifetime. A thread that is already in COM, in any
// model, stays as it is: its own initialization serves.
class TComApartment {
public:
  TComApartment() : FResult(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~TComApartment() {
    if (SUCCEEDED(FResult)) ::CoUninitialize();
  }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

private:
  HRESULT FResult;
};

// Releases the interface it holds.
template <class T>
class TComPtr {
public:
  TComPtr() = default;
  ~TComPtr() { Reset(); }
  TComPtr(TComPtr&& other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
  TComPtr& operator=(TComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      FPointer = std::exchange(other.FPointer, nullptr);
    }
    return *this;
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;

  T* Get() const noexcept { return FPointer; }
  T* operator->() const noexcept { return FPointer; }
  explicit operator bool() const noexcept { return FPointer != nullptr; }
  // For the out parameter of a call; what was held is released first.
  T** Receive() noexcept {
    Reset();
    return &FPointer;
  }
  void** ReceiveVoid() noexcept { return reinterpret_cast<void**>(Receive()); }
  void Reset() noexcept {
    if (FPointer != nullptr) std::exchange(FPointer, nullptr)->Release();
  }

private:
  T* FPointer = nullptr;
};

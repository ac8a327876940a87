#pragma once
// COM on this thread and owners of interface pointers.
#include "WinApi.h"

#include <objbase.h>
#include <oleauto.h>

#include <optional>
#include <string>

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

// Owns a BSTR: made from a text, or received from a call.
class TBstr {
public:
  explicit TBstr(const std::wstring& text) : FText(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  TBstr() = default;
  ~TBstr() { ::SysFreeString(FText); }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  BSTR Get() const noexcept { return FText; }
  BSTR* Receive() noexcept {
    ::SysFreeString(FText);
    FText = nullptr;
    return &FText;
  }
  std::wstring Text() const { return FText == nullptr ? std::wstring() : std::wstring(FText, ::SysStringLen(FText)); }

private:
  BSTR FText = nullptr;
};

// Owns a VARIANT; empty until set or received.
class TVariant {
public:
  TVariant() { ::VariantInit(&FValue); }
  // A text; an empty one stays VT_EMPTY, which COM servers read as "not given".
  explicit TVariant(const std::wstring& text) : TVariant() {
    if (text.empty()) return;
    FValue.vt = VT_BSTR;
    FValue.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  explicit TVariant(LONG number) : TVariant() {
    FValue.vt = VT_I4;
    FValue.lVal = number;
  }
  ~TVariant() { ::VariantClear(&FValue); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  VARIANT* Get() noexcept { return &FValue; }
  // Passed by value to a call, which copies what it keeps.
  const VARIANT& Value() const noexcept { return FValue; }
  std::optional<std::wstring> Text() {
    if (FValue.vt == VT_NULL || FValue.vt == VT_EMPTY) return std::nullopt;
    TVariant text;
    if (FAILED(::VariantChangeType(text.Get(), &FValue, 0, VT_BSTR))) return std::wstring();
    return std::wstring(text.FValue.bstrVal, ::SysStringLen(text.FValue.bstrVal));
  }

private:
  VARIANT FValue;
};

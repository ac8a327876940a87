#pragma once
// Move-only owners of Windows handles. Each kind names the value that means
// "no handle" and the call that closes it.
#include "WinApi.h"

#include <utility>

template <typename THandleType, THandleType (*InvalidValue)(), void (*Close)(THandleType)>
class TUniqueHandle {
public:
  TUniqueHandle() noexcept : FHandle(InvalidValue()) {}
  explicit TUniqueHandle(THandleType handle) noexcept : FHandle(handle) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Release()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~TUniqueHandle() { Reset(); }

  THandleType Get() const noexcept { return FHandle; }
  explicit operator bool() const noexcept { return FHandle != InvalidValue(); }

  // Frees the owned handle, if any, and owns the given one instead.
  void Reset(THandleType handle = InvalidValue()) noexcept {
    if (FHandle != InvalidValue()) Close(FHandle);
    FHandle = handle;
  }
  THandleType Release() noexcept { return std::exchange(FHandle, InvalidValue()); }
  // For APIs that return a handle through an out parameter; frees the old one first.
  THandleType* Put() noexcept {
    Reset();
    return &FHandle;
  }

private:
  THandleType FHandle;
};

namespace UniqueHandleDetail {
inline HANDLE NullHandle() { return nullptr; }
inline HANDLE InvalidHandle() { return INVALID_HANDLE_VALUE; }
inline HKEY NullKey() { return nullptr; }
inline HLOCAL NullLocal() { return nullptr; }
inline HWND NullWindow() { return nullptr; }
inline HGDIOBJ NullGdiObject() { return nullptr; }
inline void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
inline void CloseFind(HANDLE h) { ::FindClose(h); }
inline void CloseKey(HKEY h) { ::RegCloseKey(h); }
inline void FreeLocal(HLOCAL h) { ::LocalFree(h); }
inline void DestroyWindowHandle(HWND h) { ::DestroyWindow(h); }
inline void DeleteGdiObject(HGDIOBJ h) { ::DeleteObject(h); }
inline HDC NullDc() { return nullptr; }
inline void DeleteMemoryDc(HDC h) { ::DeleteDC(h); }
inline HICON NullIcon() { return nullptr; }
inline void DestroyIconHandle(HICON h) { ::DestroyIcon(h); }
inline SC_HANDLE NullService() { return nullptr; }
inline void CloseService(SC_HANDLE h) { ::CloseServiceHandle(h); }
}  // namespace UniqueHandleDetail

// Process, thread, event, token: closed by CloseHandle, NULL when empty.
using TKernelHandle = TUniqueHandle<HANDLE, UniqueHandleDetail::NullHandle, UniqueHandleDetail::CloseKernelHandle>;
// CreateFileW results: INVALID_HANDLE_VALUE when empty.
using TFileHandle = TUniqueHandle<HANDLE, UniqueHandleDetail::InvalidHandle, UniqueHandleDetail::CloseKernelHandle>;
using TFindHandle = TUniqueHandle<HANDLE, UniqueHandleDetail::InvalidHandle, UniqueHandleDetail::CloseFind>;
using TKeyHandle = TUniqueHandle<HKEY, UniqueHandleDetail::NullKey, UniqueHandleDetail::CloseKey>;
using TLocalMemory = TUniqueHandle<HLOCAL, UniqueHandleDetail::NullLocal, UniqueHandleDetail::FreeLocal>;
// A window of this thread, destroyed with its children; a window that destroys
// itself must be released by its WM_DESTROY handler.
using TWindowHandle = TUniqueHandle<HWND, UniqueHandleDetail::NullWindow, UniqueHandleDetail::DestroyWindowHandle>;
// Fonts, bitmaps, brushes: deleted once nothing selects or shows them.
using TGdiObject = TUniqueHandle<HGDIOBJ, UniqueHandleDetail::NullGdiObject, UniqueHandleDetail::DeleteGdiObject>;
// CreateCompatibleDC results.
using TMemoryDc = TUniqueHandle<HDC, UniqueHandleDetail::NullDc, UniqueHandleDetail::DeleteMemoryDc>;
// Icons loaded at a size of our own (not LR_SHARED).
using TIcon = TUniqueHandle<HICON, UniqueHandleDetail::NullIcon, UniqueHandleDetail::DestroyIconHandle>;
// The service manager and its services.
using TServiceHandle = TUniqueHandle<SC_HANDLE, UniqueHandleDetail::NullService, UniqueHandleDetail::CloseService>;

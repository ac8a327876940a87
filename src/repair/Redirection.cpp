#include "Redirection.h"

#include "common/SystemFunction.h"
#include "common/WinApi.h"
#include "registry/Win64.h"

namespace {

// Exported by kernel32 on 64-bit Windows only, from XP x64 on.
using TWow64DisableRedirection = BOOL(WINAPI*)(PVOID*);
using TWow64RevertRedirection = BOOL(WINAPI*)(PVOID);

}  // namespace

TRedirectionOff::TRedirectionOff() {
  if (!IsWow64Result()) return;
  static const auto disable =
      SystemFunction<TWow64DisableRedirection>(L"kernel32.dll", "Wow64DisableWow64FsRedirection");
  FOff = disable != nullptr && disable(&FOldValue);
}

TRedirectionOff::~TRedirectionOff() {
  static const auto revert = SystemFunction<TWow64RevertRedirection>(L"kernel32.dll", "Wow64RevertWow64FsRedirection");
  if (FOff && revert != nullptr) revert(FOldValue);
}

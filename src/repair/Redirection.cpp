#include "Redirection.h"

#include "common/WinApi.h"
#include "registry/Win64.h"

TRedirectionOff::TRedirectionOff() {
  if (!IsWow64Result()) return;
  FOff = ::Wow64DisableWow64FsRedirection(&FOldValue) != FALSE;
}

TRedirectionOff::~TRedirectionOff() {
  if (FOff) ::Wow64RevertWow64FsRedirection(FOldValue);
}

#pragma once
// The real system folder as a 32-bit program on 64-bit Windows reaches it
// (registry/FileSystemViews names it).
#include <string>

// While it lives, a 32-bit process on 64-bit Windows sees the real system
// folder on this thread, in its file operations and in the programs it
// starts; anywhere else it changes nothing. Keep it around those calls only:
// a library loaded meanwhile would come from the 64-bit folder.
class TRedirectionOff {
public:
  TRedirectionOff();
  ~TRedirectionOff();
  TRedirectionOff(const TRedirectionOff&) = delete;
  TRedirectionOff& operator=(const TRedirectionOff&) = delete;

private:
  void* FOldValue = nullptr;
  bool FOff = false;
};

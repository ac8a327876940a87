// A program for tests that end processes: it waits until it is killed.
//   sleeper.exe <ready event> [library]
// It loads the library when one is named, then sets the named event.
#include "common/WinApi.h"

int wmain(int count, wchar_t** arguments) {
  if (count < 2) return 1;
  if (count > 2 && ::LoadLibraryW(arguments[2]) == nullptr) return 2;
  const HANDLE ready = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[1]);
  if (ready == nullptr || !::SetEvent(ready)) return 3;
  ::Sleep(INFINITE);
  return 0;
}

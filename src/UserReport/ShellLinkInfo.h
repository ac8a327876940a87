#pragma once
// What a shortcut (.lnk) file points at, read through the shell's own link
// object.
#include <string>

struct TShortcut {
  std::wstring Target;     // at most MAX_PATH characters
  std::wstring Arguments;  // at most MAX_PATH characters
};

// Loads the shortcut read-only, in an apartment of its own for the call, so
// any thread may ask. Raises EComError naming the call and the file when it
// cannot be read.
TShortcut ResolveShortcut(const std::wstring& path);

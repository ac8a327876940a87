#include "Environment.h"

#include "Trim.h"
#include "WinApi.h"

std::wstring ExpandEnvironment(std::wstring_view text) {
  // The system expands at most 32766 characters and cuts the rest without
  // failing (UNICODE_STRING lengths). A cut text must not be taken for a
  // path: a text of that length, or an expansion that reached it, fails.
  constexpr DWORD Longest = 32766;
  if (text.size() >= Longest) return {};
  const std::wstring source(text);
  const DWORD size = ::ExpandEnvironmentStringsW(source.c_str(), nullptr, 0);
  if (size < 1 || size > Longest) return {};
  std::wstring expanded(size, L'\0');
  const DWORD written = ::ExpandEnvironmentStringsW(source.c_str(), expanded.data(), size);
  if (written < 1 || written > size) return {};
  expanded.resize(written - 1);
  return std::wstring(TrimBlanks(expanded));
}

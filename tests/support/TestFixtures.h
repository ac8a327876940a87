#pragma once
// Throwaway places in the real registry and file system, removed with
// everything in them when the test ends, so tests run in any order.
#include "common/WinApi.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A fresh key under HKEY_CURRENT_USER\Software\PathmenderTests (or the given
// root and view), unique to this process and test.
class TTestKey {
public:
  explicit TTestKey(HKEY root = HKEY_CURRENT_USER, REGSAM view = 0);
  // A key at the given path (created, and removed with its subtree at the end).
  TTestKey(HKEY root, std::wstring path, REGSAM view);
  TTestKey(const TTestKey&) = delete;
  TTestKey& operator=(const TTestKey&) = delete;
  ~TTestKey();

  // Relative to the root, without a leading backslash.
  const std::wstring& Path() const noexcept { return FPath; }
  std::wstring Sub(std::wstring_view relative) const { return FPath + L"\\" + std::wstring(relative); }

  // Raw helpers that bypass the code under test.
  void CreateSubkey(std::wstring_view relative) const;
  void SetValue(std::wstring_view relative, std::wstring_view name, DWORD type, const void* data, DWORD size) const;
  void SetString(std::wstring_view relative, std::wstring_view name, std::wstring_view text, DWORD type = REG_SZ) const;
  bool Exists(std::wstring_view relative) const;
  // Replaces the key's access list with one entry denying everyone the given rights.
  void DenyEveryone(std::wstring_view relative, DWORD rights) const;
  // Gives everyone full access again, so that the key can be removed.
  void AllowEveryone(std::wstring_view relative) const;
  // Gives the key the low mandatory integrity label Windows gives AppDataLow.
  void LabelLowIntegrity(std::wstring_view relative) const;

private:
  HKEY FRoot;
  REGSAM FView;
  std::wstring FPath;
};

// A fresh folder in the temporary folder; Path() ends with a backslash.
class TTempFolder {
public:
  TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  ~TTempFolder();

  const std::wstring& Path() const noexcept { return FPath; }
  // Writes the bytes to a file in the folder and returns its full path.
  std::wstring WriteFile(std::wstring_view name, std::string_view bytes) const;
  std::string ReadFile(std::wstring_view name) const;

private:
  std::wstring FPath;
};

// Bytes that do not shrink much when deflated, the same for the same seed.
std::string Noise(size_t size, unsigned seed);

// The arguments a Windows program parses out of the command line
// (CommandLineToArgvW), the program's name first.
std::vector<std::wstring> ParsedArguments(const std::wstring& commandLine);

// The text as UTF-8 for a test's message, its control characters escaped
// (so a line break or a NUL shows where it is).
std::string Shown(std::wstring_view text);

// The names in a folder (given with its trailing backslash), without "."
// and "..", in the order the file system lists them.
std::vector<std::wstring> FolderContents(const std::wstring& folder);

// Makes link, a new empty folder, a junction to the folder target, as
// "mklink /J" does. Returns 0, or the Win32 error why this system cannot
// (Wine 8.0 sets no reparse points: ERROR_NOT_SUPPORTED); link is gone then.
DWORD MakeJunction(const std::wstring& link, const std::wstring& target);

// The folder of links the Wine session made from the host (see
// tests/harness/wine-session), with a trailing backslash; empty when there
// is none.
std::wstring HostLinkFolder();

// A name unique to this process and the running test.
std::wstring UniqueTestName();

// The real system folder as this process names it, without a trailing
// backslash: the system folder, or Sysnative for a 32-bit process, whose
// System32 is SysWOW64 (the tests run on 64-bit Windows).
std::wstring NativeSystemFolder();

// Runs this thread's message loop until the condition holds or the time is
// up; true when it holds. Worker threads reach this thread only while it pumps.
bool PumpMessagesUntil(const std::function<bool()>& condition, DWORD milliseconds);

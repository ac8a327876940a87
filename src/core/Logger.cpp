/*
 * Keeps the log's switch state, file path and line writer in one shared state that InitLog fills
 * and the other calls only read or, through SetLogWriter, replace. WriteLog prefixes each message
 * with the local time and the calling function's short name, then hands the line to the writer.
 * The default writer opens, appends to and closes the log file for every line. GetInstallFolder
 * computes the executable's folder once and reuses it afterwards.
 */
#include "Logger.h"

#include "common/TextCodec.h"
#include "common/UniqueHandle.h"

#include <shellapi.h>

#include <cstdio>

namespace {

// Enabled starts false, so WriteLog writes nothing until InitLog has found the switch.
struct TLogState {
  bool Enabled = false;
  std::wstring FilePath;
  TLogWriter Writer;
};

// Set during start-up, read-only afterwards.
TLogState& LogState() {
  static TLogState state;
  return state;
}

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) ThrowLastError(L"GetModuleFileNameW", L"the running executable");
    // A length equal to the buffer size means the name was cut short, so the buffer doubles (260,
    // then 520 characters) and the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::vector<std::wstring> ProcessArguments() {
  int count = 0;
  // The array comes from one LocalAlloc block; owner frees it once the strings have been copied
  // out.
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return {};
  TLocalMemory owner(reinterpret_cast<HLOCAL>(argv));
  return std::vector<std::wstring>(argv, argv + count);
}

}  // namespace

std::wstring GetInstallFolder() {
  // Computed once, at start-up, from the executable's own path.
  static const std::wstring folder = [] {
    const std::wstring path = ExecutablePath();
    // With no backslash, npos + 1 wraps to 0 and the folder is empty; "C:\App\tool.exe" gives
    // "C:\App\".
    return path.substr(0, path.find_last_of(L'\\') + 1);
  }();
  return folder;
}

void InitLog(const std::wstring& switchText) {
  // A command line that cannot be read leaves the log off.
  InitLog(switchText, ProcessArguments(), ExecutablePath());
}

void InitLog(const std::wstring& switchText, const std::vector<std::wstring>& arguments,
             const std::wstring& executablePath) {
  TLogState& state = LogState();
  // "C:\App\tool.exe" logs to "C:\App\tool.exe.log".
  state.FilePath = executablePath + L".log";
  // The lambda keeps its own copy of the path.
  state.Writer = [path = state.FilePath](const std::wstring& line) { AppendLogFileLine(path, line); };
  // Reset first, so a second InitLog depends only on its own arguments.
  state.Enabled = false;
  // Index 1 onward skips the program path.
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == switchText) state.Enabled = true;
}

bool IsLogEnabled() { return LogState().Enabled; }

const std::wstring& LogFilePath() { return LogState().FilePath; }

void SetLogWriter(TLogWriter writer) { LogState().Writer = std::move(writer); }

void WriteLog(const std::wstring& message, const std::source_location& where) {
  const TLogState& state = LogState();
  if (!state.Enabled || !state.Writer) return;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  state.Writer(FormatLogTimestamp(now) + L" " + LogSourceName(where.function_name()) + L": " + message);
}

std::wstring LogSourceName(std::string_view functionName) {
  // The name ends at the first parenthesis outside angle brackets; the
  // return type ends at the last blank before it outside them.
  size_t start = 0, end = functionName.size();
  int depth = 0;
  for (size_t i = 0; i < functionName.size(); ++i) {
    const char c = functionName[i];
    // Depth tracking keeps blanks and parentheses inside template arguments from being taken as
    // boundaries; a stray '>' never drives it below zero.
    if (c == '<') ++depth;
    if (c == '>' && depth > 0) --depth;
    if (depth > 0) continue;
    // For "void TClass::Function(int)", the blank at 4 sets start to 5 and '(' at 20 sets end,
    // giving "TClass::Function".
    if (c == ' ') start = i + 1;
    if (c == '(') {
      end = i;
      break;
    }
  }
  std::string name(functionName.substr(start, end - start));
  constexpr std::string_view unnamed = "{anonymous}::";
  // Removes every occurrence, wherever it is nested.
  for (size_t at = name.find(unnamed); at != std::string::npos; at = name.find(unnamed)) name.erase(at, unnamed.size());
  // Each byte is widened by its value alone.
  return std::wstring(name.begin(), name.end());
}

std::wstring FormatLogTimestamp(const SYSTEMTIME& time) {
  wchar_t text[40];
  // wYear % 100 turns 2010 into 10; the widest result fits well within 40 characters.
  std::swprintf(text, std::size(text), L"%u.%u.%02u %02u:%02u:%02u:%03u", time.wDay, time.wMonth, time.wYear % 100u,
                time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
  return text;
}

void AppendLogFileLine(const std::wstring& path, const std::wstring& line) {
  // OPEN_ALWAYS creates the file on first use, FILE_APPEND_DATA puts every write at its end, and
  // FILE_SHARE_READ lets readers keep it open.
  TFileHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;  // the log never fails the operation that logs
  const std::string bytes = WideToAnsi(line) + "\r\n";
  DWORD written = 0;
  ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

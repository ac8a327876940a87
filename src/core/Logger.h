#pragma once
// The installation folder and the diagnostic log. The log is off unless the
// program was started with the switch; then every WriteLog appends one line
// to "<executable name>.log" beside the executable.
#include "common/Win32Error.h"
#include "common/WinApi.h"

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// The folder of the running executable, with a trailing backslash.
std::wstring GetInstallFolder();

// Turns the log on when one of the process's arguments (not the program
// path) equals the switch exactly, case included, and installs the file writer.
void InitLog(const std::wstring& switchText);
// The same over given arguments (argument 0 is the program path) and executable.
void InitLog(const std::wstring& switchText, const std::vector<std::wstring>& arguments,
             const std::wstring& executablePath);

bool IsLogEnabled();
const std::wstring& LogFilePath();

using TLogWriter = std::function<void(const std::wstring& line)>;
// Replaces the writer that receives each finished line (InitLog installs the file writer).
void SetLogWriter(TLogWriter writer);

// The line's source is the calling function, named as LogSourceName names it.
void WriteLog(const std::wstring& message, const std::source_location& where = std::source_location::current());
// "TClass::Function" or "Function" from the compiler's full name of a
// function ("void TClass::Function(int)"): no return type, parameters or
// unnamed namespace; a lambda is named by the function it is in.
std::wstring LogSourceName(std::string_view functionName);

// "d.m.yy hh:nn:ss:zzz", e.g. 5.3.10 14:07:09:042.
std::wstring FormatLogTimestamp(const SYSTEMTIME& time);
// Appends the line and CR LF in the ANSI code page; a file that cannot be
// written loses the line silently.
void AppendLogFileLine(const std::wstring& path, const std::wstring& line);

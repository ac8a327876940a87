#pragma once
// Taking ownership of a file and granting access to it through the system's
// own tools. What fails is logged and the caller goes on.
#include "common/HiddenCommand.h"
#include "common/WinApi.h"

#include <string>

// The ownership commands. The system's own tools, found in the system
// folder, are started hidden and waited for; what fails is logged and the
// caller goes on. TakeOwnership and GrantReadAccess run the 64-bit tools on
// 64-bit Windows, whatever this process is: give them a NativeSystemPath.

// How long an ownership command may take before it is ended.
constexpr DWORD OwnershipCommandTimeout = 30000;

struct TToolCommand {
  std::wstring Program;
  std::wstring CommandLine;
};

// takeown /f "<path>"
TToolCommand TakeOwnCommand(const std::wstring& toolFolder, const std::wstring& path);
// icacls "<path>" /grant "<user>:F"
TToolCommand GrantFullControlCommand(const std::wstring& toolFolder, const std::wstring& path,
                                     const std::wstring& user);
// icacls "<path>" /grant:r "<user>:R": the user's own grants on the path,
// full control included, are replaced by read access.
TToolCommand GrantReadCommand(const std::wstring& toolFolder, const std::wstring& path, const std::wstring& user);

// sfc /scanfile="<path>": System File Checker puts back Windows' own copy of
// one protected file.
TToolCommand ScanFileCommand(const std::wstring& toolFolder, const std::wstring& path);

// The logon name of the user the process runs as, without blanks or control
// characters at the ends; empty when the system does not tell.
std::wstring GetCurrentUserName();

// Makes the current user the path's owner with full control. True when every
// command ran and reported success.
bool TakeOwnership(const std::wstring& path);
// Brings the current user's grant on the path down to read access. True when
// the command ran and reported success.
bool GrantReadAccess(const std::wstring& path);

/*
 * Builds command lines for the system's takeown, icacls and sfc tools and runs the ownership ones
 * hidden with a time limit, logging each failure against the line that asked for it. TakeOwnership
 * reads the user name first, turns file-system redirection off, then runs takeown and, only with a
 * known name, the full-control grant. GrantReadAccess checks the name before it turns redirection
 * off.
 */
#include "Ownership.h"

#include "Redirection.h"
#include "common/Environment.h"
#include "common/Paths.h"
#include "common/Trim.h"
#include "common/KnownFolders.h"
#include "core/Logger.h"

#include <lmcons.h>

#include <cwchar>

namespace {

TToolCommand ToolCommand(const std::wstring& toolFolder, const wchar_t* tool, const std::wstring& arguments) {
  const std::wstring program = JoinPath(toolFolder, tool);
  return {program, QuoteArgument(program) + L" " + arguments};
}

// Logged as the caller's line.
bool RunOwnershipCommand(const TToolCommand& command,
                         const std::source_location& where = std::source_location::current()) {
  const TCommandResult result = RunHiddenCommand(command.Program, command.CommandLine, OwnershipCommandTimeout);
  // The default source_location argument is filled in at each call site, so the log names the
  // caller rather than this helper.
  if (!result.Succeeded()) WriteLog(CommandResultText(command.CommandLine, result), where);
  return result.Succeeded();
}

// Granting to an empty name would hand icacls ":F", a different request.
bool HaveUserName(const std::wstring& user, const std::source_location& where = std::source_location::current()) {
  if (user.empty()) WriteLog(L"The current user's name is unknown; no access was granted", where);
  return !user.empty();
}

}  // namespace

TToolCommand TakeOwnCommand(const std::wstring& toolFolder, const std::wstring& path) {
  return ToolCommand(toolFolder, L"takeown.exe", L"/f " + QuoteArgument(path));
}

TToolCommand GrantFullControlCommand(const std::wstring& toolFolder, const std::wstring& path,
                                     const std::wstring& user) {
  return ToolCommand(toolFolder, L"icacls.exe", QuoteArgument(path) + L" /grant " + QuoteArgument(user + L":F"));
}

TToolCommand GrantReadCommand(const std::wstring& toolFolder, const std::wstring& path, const std::wstring& user) {
  return ToolCommand(toolFolder, L"icacls.exe", QuoteArgument(path) + L" /grant:r " + QuoteArgument(user + L":R"));
}

TToolCommand ScanFileCommand(const std::wstring& toolFolder, const std::wstring& path) {
  return ToolCommand(toolFolder, L"sfc.exe", L"/scanfile=" + QuoteArgument(path));
}

std::wstring GetCurrentUserName() {
  // A buffer that is too small is grown once, to the size the failed call reported.
  std::wstring name(UNLEN + 1, L'\0');
  DWORD size = static_cast<DWORD>(name.size());
  if (!::GetUserNameW(name.data(), &size)) {
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    name.assign(size, L'\0');
    if (!::GetUserNameW(name.data(), &size)) return {};
  }
  // The reported size counts the terminator, so the name is cut at its first null.
  name.resize(wcsnlen(name.c_str(), name.size()));
  return std::wstring(TrimBlanks(name));
}

bool TakeOwnership(const std::wstring& path) {
  // Asked before redirection is off: the query may load a library.
  const std::wstring user = GetCurrentUserName();
  const TRedirectionOff native;
  const std::wstring tools = SystemFolder();
  // takeown runs first and whatever the name, so the user owns the path and may rewrite its access
  // list before icacls grants; true needs both.
  const bool ownerSet = RunOwnershipCommand(TakeOwnCommand(tools, path));
  if (!HaveUserName(user)) return false;
  return RunOwnershipCommand(GrantFullControlCommand(tools, path, user)) && ownerSet;
}

bool GrantReadAccess(const std::wstring& path) {
  const std::wstring user = GetCurrentUserName();
  if (!HaveUserName(user)) return false;
  const TRedirectionOff native;
  return RunOwnershipCommand(GrantReadCommand(SystemFolder(), path, user));
}

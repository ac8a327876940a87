/*
 * Builds a support request: it checks the shape of a mail address, turns the user's answers into
 * the report's leading lines, writes them and the system report into a new folder for the request,
 * and packs that report with the attachments into a zip file. WriteSupportReport and
 * PackSupportArchive are the two steps PrepareSupportArchive chains; between them a caller may
 * show the report and call DiscardSupportReport instead of packing. TScopeExit guards undo a
 * half-made folder or report when a step throws, and are dismissed once that step has succeeded.
 */
#include "SupportRequest.h"

#include "GenerateReportUnit.h"
#include "ReportArchive.h"
#include "common/ScopeExit.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "common/WinApi.h"

#include <cwchar>

bool IsPlausibleEmailAddress(std::wstring_view address) {
  // Quoted names and bracketed hosts are allowed by the mail standards but
  // never typed by a user; refusing their characters keeps the mail header plain.
  for (const wchar_t c : address)
    if (c <= L' ' || c == 0x7F || std::wstring_view(L"<>()[]\\,;:\"").find(c) != std::wstring_view::npos) return false;
  const size_t at = address.find(L'@');
  if (at == 0 || at == std::wstring_view::npos || address.find(L'@', at + 1) != std::wstring_view::npos) return false;
  const std::wstring_view domain = address.substr(at + 1);
  if (domain.find(L'.') == std::wstring_view::npos) return false;
  for (size_t start = 0;;) {
    const size_t dot = domain.find(L'.', start);
    if (dot == start || start == domain.size()) return false;  // an empty part
    if (dot == std::wstring_view::npos) return true;
    start = dot + 1;
  }
}

std::vector<std::wstring> SupportReportLines(const TSupportAnswers& answers) {
  // The results name registry keys and values; the name and address come
  // from a command line as readily as from the page.
  std::vector<std::wstring> lines = {L"Name: " + EscapeControls(answers.Name),
                                     L"Email: " + EscapeControls(answers.Email), L"", L"Results:", L""};
  // The name, address and results are escaped; the error message, the moment and the free text are
  // added as given.
  for (const std::wstring& result : answers.Results) lines.push_back(EscapeControls(result));
  for (const std::wstring& line : {std::wstring(), std::wstring(L"Error message:"), std::wstring()})
    lines.push_back(line);
  // An empty answer leaves only its heading, framed by blank lines.
  if (!answers.ErrorMessage.empty()) lines.push_back(answers.ErrorMessage);
  for (const std::wstring& line : {std::wstring(), std::wstring(L"When happens:"), std::wstring()})
    lines.push_back(line);
  if (!answers.WhenHappens.empty()) lines.push_back(answers.WhenHappens);
  lines.push_back(L"");
  lines.push_back(L"User Info:");
  lines.insert(lines.end(), answers.UserInfo.begin(), answers.UserInfo.end());
  lines.push_back(L"");
  return lines;
}

namespace {

// "Pathmender request <time> <process>", made anew.
std::wstring RequestFolder(const std::wstring& parent) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  // The time and process id are read once, and only the trailing attempt counter changes, so
  // retries give names like "... 0", then "... 1" until CreateDirectoryW succeeds. Any failure
  // other than ERROR_ALREADY_EXISTS throws.
  for (unsigned attempt = 0;; ++attempt) {
    wchar_t name[96];
    std::swprintf(name, 96, L"\\Pathmender request %04u%02u%02u-%02u%02u%02u-%03u %lu-%u", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                  static_cast<unsigned long>(::GetCurrentProcessId()), attempt);
    // The name already starts with a backslash, so parent is expected without a trailing one.
    const std::wstring folder = parent + name;
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) ThrowLastError(L"CreateDirectoryW", folder);
  }
}

}  // namespace

TSupportReport WriteSupportReport(const TSupportAnswers& answers, const std::vector<std::wstring>& attachments,
                                  const std::wstring& folder, const std::function<void(const std::wstring&)>& log,
                                  const TReportProgress& progress) {
  // An attachment that cannot be read is told before the long part, not after it.
  CheckPackable(attachments);
  // The folder is created only after the attachments have passed CheckPackable.
  const std::wstring own = RequestFolder(folder);
  const TSupportReport report{own, own + L"\\user_report.txt"};
  // RemoveDirectoryW removes only an empty folder, which is why the report file is closed in the
  // block below before this guard can run.
  TScopeExit removeFolder([&own] { ::RemoveDirectoryW(own.c_str()); });
  {  // the report file is closed before its folder may go
    TReportFile file(report.Path);
    const TAddLine sink = file.Sink();
    for (const std::wstring& line : SupportReportLines(answers)) sink(line, true);
    log(L"Collecting information about your configuration...");
    sink(L"System info:", true);
    GenerateSystemReport(TReportSink(sink), progress);
    log(L"System information collected successfully");
    file.Save();
  }
  // Reached only after Save, so only a saved report keeps its folder.
  removeFolder.Dismiss();
  return report;
}

std::wstring PackSupportArchive(const TSupportReport& report, const std::vector<std::wstring>& attachments) {
  const std::wstring archive = report.Folder + L"\\user_report.zip";
  // The report goes into the archive first, then the attachments in the order given.
  std::vector<std::wstring> files = {report.Path};
  files.insert(files.end(), attachments.begin(), attachments.end());
  // If PackReport throws, DiscardSupportReport deletes the report file and tries to remove its
  // folder.
  TScopeExit discard([&report] { DiscardSupportReport(report); });
  PackReport(archive, files);
  discard.Dismiss();
  ::DeleteFileW(report.Path.c_str());
  return archive;
}

void DiscardSupportReport(const TSupportReport& report) {
  ::DeleteFileW(report.Path.c_str());
  ::RemoveDirectoryW(report.Folder.c_str());
}

std::wstring PrepareSupportArchive(const TSupportAnswers& answers, const std::vector<std::wstring>& attachments,
                                   const std::wstring& folder, const std::function<void(const std::wstring&)>& log,
                                   const TReportProgress& progress) {
  // The report is written in full before packing starts, and the same attachments are passed to
  // both steps.
  return PackSupportArchive(WriteSupportReport(answers, attachments, folder, log, progress), attachments);
}

void RemoveRequestFolder(const std::wstring& archive) {
  // The folder is the archive's path up to its last backslash; with no backslash, nothing is
  // removed, and RemoveDirectoryW leaves a folder that is not empty in place.
  const size_t slash = archive.find_last_of(L'\\');
  if (slash != std::wstring::npos) ::RemoveDirectoryW(archive.substr(0, slash).c_str());
}

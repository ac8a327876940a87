#pragma once
// A support request as the window and the console build it: the user's
// answers, the system report below them, and the archive that carries both
// with the attached files.
#include "ReportFrame.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TSupportAnswers {
  bool operator==(const TSupportAnswers&) const = default;
  std::wstring Name;
  std::wstring Email;
  std::vector<std::wstring> Results;   // the results page's lines, usually none
  std::wstring ErrorMessage;           // the caption of the chosen error message, or empty
  std::wstring WhenHappens;            // the caption of the chosen moment, or empty
  std::vector<std::wstring> UserInfo;  // the free text, line by line
};

// Whether the text can be a mail address the support team answers: a name, an
// "@" and a domain of two or more dot-separated parts, with no blank, control
// character or mail-header punctuation anywhere. Only plausible: whether the
// mailbox exists is the mail server's to say.
bool IsPlausibleEmailAddress(std::wstring_view address);

// The report's leading lines, up to the empty line before "System info:".
std::vector<std::wstring> SupportReportLines(const TSupportAnswers& answers);

// A request's report, written and not yet packed.
struct TSupportReport {
  std::wstring Folder;  // the request's own
  std::wstring Path;    // its "user_report.txt"
};

// Writes the report of PrepareSupportArchive, for a look before it is packed.
TSupportReport WriteSupportReport(const TSupportAnswers& answers, const std::vector<std::wstring>& attachments,
                                  const std::wstring& folder, const std::function<void(const std::wstring&)>& log,
                                  const TReportProgress& progress = {});
// Packs that report, byte for byte as it was written, and the attachments,
// as PrepareSupportArchive does; returns the archive's path.
std::wstring PackSupportArchive(const TSupportReport& report, const std::vector<std::wstring>& attachments);
// A report that will not be sent goes, and its folder with it.
void DiscardSupportReport(const TSupportReport& report);

// Writes "user_report.txt" (the answers, "System info:" and the system
// report) into a new folder of the request's own inside the given one, so
// that two requests, or a kept archive of an earlier one, never meet; packs
// it first and the attached files after it into "user_report.zip" there,
// and returns the archive's path. An attachment that cannot be read is
// refused (EReportError naming it) before the system report is built. The report file
// goes once the archive is written and proven, and also when packing fails
// (an attached file that vanished): nothing half-done stays behind. Told
// "Collecting information about your configuration..." before the system
// report and "System information collected successfully" after it.
std::wstring PrepareSupportArchive(const TSupportAnswers& answers, const std::vector<std::wstring>& attachments,
                                   const std::wstring& folder, const std::function<void(const std::wstring&)>& log,
                                   const TReportProgress& progress = {});

// After a delivery that worked (the delivery deleted the archive): the
// request's own folder goes too, if nothing else is in it.
void RemoveRequestFolder(const std::wstring& archive);

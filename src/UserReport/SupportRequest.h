#pragma once
// A support request as the window and the console build it: the user's
// answers, the system report below them, and the archive that carries both
// with the attached files.
#include <string>
#include <vector>

struct TSupportAnswers {
  std::wstring Name;
  std::wstring Email;
  std::vector<std::wstring> Results;   // the results page's lines, usually none
  std::wstring ErrorMessage;           // the caption of the chosen error message, or empty
  std::wstring WhenHappens;            // the caption of the chosen moment, or empty
  std::vector<std::wstring> UserInfo;  // the free text, line by line
};

// The report's leading lines, up to the empty line before "System info:".
std::vector<std::wstring> SupportReportLines(const TSupportAnswers& answers);

#include "SupportRequest.h"

std::vector<std::wstring> SupportReportLines(const TSupportAnswers& answers) {
  std::vector<std::wstring> lines = {L"Name: " + answers.Name, L"Email: " + answers.Email, L"", L"Results:", L""};
  lines.insert(lines.end(), answers.Results.begin(), answers.Results.end());
  for (const std::wstring& line : {std::wstring(), std::wstring(L"Error message:"), std::wstring()}) lines.push_back(line);
  if (!answers.ErrorMessage.empty()) lines.push_back(answers.ErrorMessage);
  for (const std::wstring& line : {std::wstring(), std::wstring(L"When happens:"), std::wstring()}) lines.push_back(line);
  if (!answers.WhenHappens.empty()) lines.push_back(answers.WhenHappens);
  lines.push_back(L"");
  lines.push_back(L"User Info:");
  lines.insert(lines.end(), answers.UserInfo.begin(), answers.UserInfo.end());
  lines.push_back(L"");
  return lines;
}

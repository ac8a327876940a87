/*
 * Checks the text of a support request and the check on its address. SupportReportLines turns a
 * TSupportAnswers into lines, and each test compares the Joined form of those lines with the whole
 * expected text. IsPlausibleEmailAddress is run over a table of accepted and refused addresses.
 * Answers that are left empty still keep their headings and the blank lines around them.
 */
#include "UserReport/SupportRequest.h"

#include "ReportMachine.h"

#include <gtest/gtest.h>

namespace {

TEST(SupportRequestTest, LeadingLinesCarryTheAnswersAsTyped) {
  TSupportAnswers answers;
  answers.Name = L"  ";  // blanks pass the page's check and are written as typed
  answers.Email = L"user@example.org";
  answers.ErrorMessage = L"Windows cannot find ...";
  answers.WhenHappens = L"On Windows startup";
  // The empty middle entry stays a line of its own, so the report reads "first\n\nthird" followed
  // by one more blank line.
  answers.UserInfo = {L"first", L"", L"third"};
  EXPECT_EQ(Joined(SupportReportLines(answers)),
            L"Name:   \nEmail: user@example.org\n\nResults:\n\n\nError message:\n\nWindows cannot find ...\n\n"
            L"When happens:\n\nOn Windows startup\n\nUser Info:\nfirst\n\nthird\n\n");
}

TEST(SupportRequestTest, ResultsAndUnansweredQuestions) {
  TSupportAnswers answers;
  // Only Results is set here. Each unanswered question still gets its heading, a blank line and an
  // empty answer line, which gives "\n\n\n" after the heading.
  answers.Results = {L"Registry problems: 2 problems"};
  EXPECT_EQ(Joined(SupportReportLines(answers)),
            L"Name: \nEmail: \n\nResults:\n\nRegistry problems: 2 problems\n\nError message:\n\n\nWhen happens:\n\n\n"
            L"User Info:\n\n");
}

// What the window's and the console's address check takes and refuses.
TEST(SupportRequestTest, AnAddressNeedsANameAnAtAndADomainWithADot) {
  const struct {
    std::wstring Address;
    bool Plausible;
  } cases[] = {
      {L"pat@example.org", true},
      {L"pat.smith+help@mail.example.co.uk", true},
      {L"p@x.io", true},
      {L"pat@m\u00fcller.de", true},
      {L"", false},
      {L"pat", false},
      {L"pat@", false},
      {L"@x.org", false},
      {L"pat@host", false},
      {L"pat@@example.org", false},
      {L"pat@example@org.com", false},
      {L"pat@.example.org", false},
      {L"pat@example.org.", false},
      {L"pat@example..org", false},
      {L"pat @example.org", false},
      {L"pat@example.org ", false},
      {L"pat@example.org\r\nBcc: x@y.z", false},
      {L"Pat <pat@example.org>", false},
      {L"pat,kim@example.org", false},
  };
  // The address is printed with each failure, so the output names the case that was judged
  // wrongly.
  for (const auto& c : cases)
    EXPECT_EQ(IsPlausibleEmailAddress(c.Address), c.Plausible) << testing::PrintToString(c.Address);
}

}  // namespace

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
  answers.UserInfo = {L"first", L"", L"third"};
  EXPECT_EQ(Joined(SupportReportLines(answers)),
            L"Name:   \nEmail: user@example.org\n\nResults:\n\n\nError message:\n\nWindows cannot find ...\n\n"
            L"When happens:\n\nOn Windows startup\n\nUser Info:\nfirst\n\nthird\n\n");
}

TEST(SupportRequestTest, ResultsAndUnansweredQuestions) {
  TSupportAnswers answers;
  answers.Results = {L"Registry problems: 2 problems"};
  EXPECT_EQ(Joined(SupportReportLines(answers)),
            L"Name: \nEmail: \n\nResults:\n\nRegistry problems: 2 problems\n\nError message:\n\n\nWhen happens:\n\n\n"
            L"User Info:\n\n");
}

}  // namespace

/*
 * Tests ParseBackupTime. The time text is produced with the system's short date and time formats
 * in several locales, then parsed back in the same locale, and the result is compared with the
 * original through IsoTimeText. A second test feeds text that is not a valid en-US date and
 * expects no result.
 */
#include "repair/BackupTime.h"

#include "common/TextCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The text BackupTimeText writes, in the given locale.
std::wstring TimeTextIn(const wchar_t* locale, const SYSTEMTIME& time, bool withTime) {
  // The buffers start zeroed, so a format call that fails leaves an empty string.
  wchar_t date[128] = {}, clock[128] = {};
  ::GetDateFormatEx(locale, DATE_SHORTDATE, &time, nullptr, date, 128, nullptr);
  if (!withTime) return date;
  ::GetTimeFormatEx(locale, 0, &time, nullptr, clock, 128);
  return std::wstring(date) + L" " + clock;
}

// Each locale's own way of writing a time reads back as that time.
TEST(BackupTimeTest, TheStoresTimeTextReadsBackInEachLocale) {
  const SYSTEMTIME evening = {2026, 12, 0, 13, 22, 2, 47, 0}, morning = {2024, 2, 0, 29, 9, 5, 3, 0},
                   midnight = {2025, 7, 0, 4, 0, 0, 0, 0};
  for (const wchar_t* locale : {L"en-US", L"en-GB", L"de-DE", L"fr-FR", L"ja-JP", L"ko-KR", L"hu-HU"}) {
    for (const auto& [time, withTime] :
         {std::pair{evening, true}, std::pair{morning, true}, std::pair{midnight, false}}) {
      const std::wstring text = TimeTextIn(locale, time, withTime);
      SCOPED_TRACE(WideToUtf8(std::wstring(locale) + L": " + text));
      const auto parsed = ParseBackupTime(text, locale);
      ASSERT_TRUE(parsed);
      EXPECT_EQ(IsoTimeText(*parsed), IsoTimeText(time));
    }
  }
  // Fixes IsoTimeText's format, so the comparisons above cannot pass on an empty or constant
  // result.
  EXPECT_EQ(IsoTimeText(evening), L"2026-12-13T22:02:47");
}

TEST(BackupTimeTest, TextThatIsNoTimeOfTheLocaleIsNone) {
  // The rows cover month 13, February 30, too many fields, and a year too large for SYSTEMTIME's
  // 16-bit year.
  for (const wchar_t* text : {L"", L"yesterday", L"13/13/2026 10:00:00 AM", L"2/30/2026 10:00:00 AM", L"1/2/3/4/5/6/7",
                              L"12/13/99999999 1:02:03 PM"})
    EXPECT_FALSE(ParseBackupTime(text, L"en-US")) << WideToUtf8(text);
}

}  // namespace

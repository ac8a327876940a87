#include "BackupTime.h"

#include "common/Numbers.h"

#include <cwchar>
#include <string_view>
#include <vector>

std::wstring BackupTimeText() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  wchar_t date[128] = {}, time[128] = {};
  ::GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 128);
  if (now.wHour == 0 && now.wMinute == 0 && now.wSecond == 0) return date;
  ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 128);
  return std::wstring(date) + L" " + time;
}

namespace {

std::wstring LocaleText(const wchar_t* locale, LCTYPE type) {
  wchar_t text[128] = {};
  return ::GetLocaleInfoEx(locale, type, text, 128) > 0 ? text : L"";
}

// The field letters of a format picture in their order, one for each run
// ("d", "M", "y", "h", "H", "m", "s"), quoted literals left out; a run of
// three or more letters that is not a year (a day or month by name) gives '?'.
std::wstring FieldOrder(const std::wstring& picture) {
  std::wstring order;
  bool quoted = false;
  for (size_t i = 0; i < picture.size();) {
    const wchar_t c = picture[i];
    if (c == L'\'') {
      quoted = !quoted;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (!quoted && std::wcschr(L"dMyhHms", c) != nullptr) order += (run >= 3 && c != L'y') ? L'?' : c;
    i += run;
  }
  return order;
}

}  // namespace

std::optional<SYSTEMTIME> ParseBackupTime(const std::wstring& text, const wchar_t* locale) {
  const std::wstring dateOrder = FieldOrder(LocaleText(locale, LOCALE_SSHORTDATE));
  const std::wstring order = dateOrder + FieldOrder(LocaleText(locale, LOCALE_STIMEFORMAT));
  if (order.find(L'?') != std::wstring::npos) return std::nullopt;
  std::vector<unsigned> numbers;
  const auto isDigit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  for (size_t i = 0; i < text.size();) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    const size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    const auto number = ParseNumber<unsigned>(std::wstring_view(text).substr(start, i - start));
    if (!number) return std::nullopt;  // too long for any field
    numbers.push_back(*number);
  }
  // The date alone (written at midnight), or the date and the time.
  if (numbers.size() != dateOrder.size() && numbers.size() != order.size()) return std::nullopt;
  SYSTEMTIME time = {};
  bool hour12 = false;
  for (size_t i = 0; i < numbers.size(); ++i) {
    const unsigned n = numbers[i];
    if (n > 9999) return std::nullopt;  // a WORD would wrap it into some other year
    switch (order[i]) {
      case L'd': time.wDay = static_cast<WORD>(n); break;
      case L'M': time.wMonth = static_cast<WORD>(n); break;
      case L'y': time.wYear = static_cast<WORD>(n < 100 ? 2000 + n : n); break;
      case L'h': hour12 = true; [[fallthrough]];
      case L'H': time.wHour = static_cast<WORD>(n); break;
      case L'm': time.wMinute = static_cast<WORD>(n); break;
      case L's': time.wSecond = static_cast<WORD>(n); break;
      default: return std::nullopt;
    }
  }
  if (hour12) {
    const std::wstring pm = LocaleText(locale, LOCALE_S2359);
    const bool afternoon = !pm.empty() && text.find(pm) != std::wstring::npos;
    if (time.wHour > 12) return std::nullopt;
    time.wHour = static_cast<WORD>(time.wHour % 12 + (afternoon ? 12 : 0));
  }
  // What the system takes as a date is one: a day 31 of a 30-day month is not.
  FILETIME check = {};
  if (time.wYear < 1601 || time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 ||
      !::SystemTimeToFileTime(&time, &check))
    return std::nullopt;
  return time;
}

std::wstring IsoTimeText(const SYSTEMTIME& time) {
  wchar_t text[32] = {};
  std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u", time.wYear, time.wMonth, time.wDay, time.wHour,
                time.wMinute, time.wSecond);
  return text;
}

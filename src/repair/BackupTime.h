#pragma once
// The time a record was written or restored: kept in the store as the user
// reads it, and read back from that text for a program that needs a date.
#include "common/WinApi.h"

#include <optional>
#include <string>

// Local date and time in the user's short date and long time formats; the
// date alone at midnight.
std::wstring BackupTimeText();

// The time a BackupTimeText of the locale (the user's by default) names;
// none when the text is not in that locale's formats (written under
// another locale, or with month names).
std::optional<SYSTEMTIME> ParseBackupTime(const std::wstring& text, const wchar_t* locale = LOCALE_NAME_USER_DEFAULT);

// "2026-12-13T22:02:47": ISO 8601 local time, without a zone, as the store
// keeps none.
std::wstring IsoTimeText(const SYSTEMTIME& time);

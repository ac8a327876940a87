#pragma once
// The process-wide table of named texts that problem captions and
// descriptions are built from, and the language files found beside the
// program. Look-ups may come from any thread; they share a read lock.
//
// A language file is UTF-8 text, one "Name=Text" pair per line: the line
// "Language=<decimal identifier>" declares its language (a file without it is
// not a language file), every other pair replaces the constant of that name
// while the language is selected. Lines starting with ';' are comments.
#include "common/Win32Error.h"
#include "common/WinApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A text asked for that the language does not have, or its arguments do not fit.
class ELanguageError : public EUserError {
public:
  using EUserError::EUserError;
};

// One argument of a formatted constant: %s takes a text, %d a number.
using TFormatArgument = std::variant<std::wstring, int64_t>;

struct TLanguageFile {
  std::wstring Path;
  WORD Language;
};

class TLanguageManager {
public:
  static constexpr WORD DefaultLanguage = 1033;

  TLanguageManager();
  TLanguageManager(const TLanguageManager&) = delete;
  TLanguageManager& operator=(const TLanguageManager&) = delete;

  // The current text of a constant, by case-insensitive name; raises
  // ELanguageError "Constant "<name>" not found" for an unknown name.
  std::wstring Constant(std::wstring_view name) const;
  // The constant used as a format: %s, %d and %% are understood.
  std::wstring FormatConstant(std::wstring_view name, const std::vector<TFormatArgument>& arguments) const;

  // Registers every file in the folder (and, when asked, below it) that
  // matches the mask and declares a language; returns how many were registered.
  int ScanForLanguageFiles(const std::wstring& folder, const std::wstring& mask, bool recurse);
  // Makes the language current when a registered file declares it, else the
  // default language; nothing changes when that is already current.
  void SelectLanguage(WORD language);

  WORD CurrentLanguage() const;
  std::vector<TLanguageFile> LanguageFiles() const;

private:
  using TTable = std::vector<std::pair<std::wstring, std::wstring>>;
  static TTable BuiltInTable();
  static void SortTable(TTable& table);

  mutable SRWLOCK FLock = SRWLOCK_INIT;
  WORD FCurrentLanguage = DefaultLanguage;
  TTable FConstants;
  std::vector<TLanguageFile> FFiles;
};

// The process-wide language manager, created on the first call.
TLanguageManager& LangManager();

// "%s" and "%d" formatting as the constants use it; a missing or mistyped
// argument raises ELanguageError.
std::wstring FormatText(std::wstring_view format, const std::vector<TFormatArgument>& arguments);

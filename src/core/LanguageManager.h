#pragma once
// Every text the user reads, in one table: each has a typed identifier, a
// name and its English text. The process-wide language manager gives the
// current text of each; look-ups may come from any thread and share a read
// lock.
//
// A language file is UTF-8 text, one "Name=Text" pair per line: the line
// "Language=<decimal identifier>" declares its language (a file without it is
// not a language file), every other pair replaces the text of that name
// (compared without regard to letter case) while the language is selected.
// Lines starting with ';' are comments.
#include "common/Win32Error.h"
#include "common/WinApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A text's arguments do not fit it.
class ELanguageError : public EUserError {
public:
  using EUserError::EUserError;
};

// clang-format off
enum class TTextId : int {
  // What a finding is and where.
  AtKey, CompromisedRegKey, File, InvalidData, RegistryKey, RegistryStrData, RegValueDesc, RegistryValue,
  ScheduledTask,
  // The fixed checks' lines: what was found and, after it, why.
  ReasonCaption, GoneFileReason, WholeKeyReason, ExpectedDataReason, MalwareFileReason, MissingProgram,
  MissingProgramReason,
  // The list of a group's findings.
  FindingsCaption, FindingsText, ColumnKey, ColumnValue, ColumnView, ColumnReason, ViewBits, DefaultValue,
  GroupChosen,
  // The results page.
  ScanDone, NothingChosen, RepairQuestion, RepairWholeKeys, RepairTally, RepairAgain, RepairFailures,
  RepairFailuresMore, SuccessPartial, RepairBackups, CheckAll, UncheckAll, OkButton, CancelButton,
  // Undoing earlier repairs.
  UndoCaption, UndoText,
  // The look at what a support request sends.
  PreviewCaption, PreviewText, PreviewFiles, PreviewButton, SaveCopy, SaveCopyCaption, TextFilesFilter,
  DeliveryFailed, ArchiveKept, ArchiveCopied, SaveArchiveCaption, ZipFilesFilter,
  UndoNothing, TimeUnknown, ColumnTime, ColumnType, ColumnDescription, ColumnRestored, RestoreButton, CloseButton,
  RestoredCount, NotRestoredCount, AlreadyRestoredCount, ReplaceQuestion, TrustOldQuestion,
  // The wizard's window and its pages.
  ProgramName, ContactLink, BackButton, NextButton, FinishButton, CancelQuestion,
  WelcomeTitle, WelcomeText, UndoLink, WelcomeNext,
  ErrorQuestion, WindowsCannotFind, CannotAccess, CannotFindPath, CannotFindModule, CannotLoad, AnswerHint,
  WhenQuestion, WhenStartup, WhenOpenFolder, WhenOpenComputer, WhenOpenControlPanel,
  InfoText, InfoHint,
  ScanDescription, Scanning, DetailsButton,
  SuccessTitle, SuccessTally, SuccessText, SuccessReply, Happy, StillAppears,
  FailedText, FailedNote, NameLabel, EmailLabel, FailedHint, NameAndEmailNeeded,
  ReportText, RetryButton, ReportHint, DeliveryDone,
  AttachLabel, SendNote, PreviewRequestButton, AddButton, DeleteButton, AttachCaption, AllFilesFilter,
  None,  // no text: an empty one
};
// clang-format on

// The name language files know the text by.
const wchar_t* TextName(TTextId id);
// The text of that name, compared without regard to letter case; none for an unknown name.
std::optional<TTextId> TextNamed(std::wstring_view name);

// One argument of a formatted text: %s takes a text, %d a number.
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

  // The current text; an empty one for TTextId::None.
  std::wstring Text(TTextId id) const;
  // The text used as a format: %s, %d and %% are understood.
  std::wstring Format(TTextId id, const std::vector<TFormatArgument>& arguments) const;

  // Registers every file in the folder (and, when asked, below it) that
  // matches the mask and declares a language; returns how many were registered.
  int ScanForLanguageFiles(const std::wstring& folder, const std::wstring& mask, bool recurse);
  // Makes the language current when a registered file declares it, else the
  // default language; nothing changes when that is already current.
  void SelectLanguage(WORD language);

  WORD CurrentLanguage() const;
  std::vector<TLanguageFile> LanguageFiles() const;

private:
  // Indexed by the identifier.
  using TTable = std::vector<std::wstring>;
  static TTable BuiltInTable();

  mutable SRWLOCK FLock = SRWLOCK_INIT;
  WORD FCurrentLanguage = DefaultLanguage;
  TTable FTexts;
  std::vector<TLanguageFile> FFiles;
};

// The process-wide language manager, created on the first call.
TLanguageManager& LangManager();

// "%s" and "%d" formatting as the texts use it; a missing or mistyped
// argument raises ELanguageError.
std::wstring FormatText(std::wstring_view format, const std::vector<TFormatArgument>& arguments);

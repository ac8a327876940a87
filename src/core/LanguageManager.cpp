/*
 * Keeps the user-interface texts: a built-in English table indexed by TTextId, whose entries a
 * language file may replace one by one. ScanForLanguageFiles searches folders for files that
 * declare a language number and remembers them; SelectLanguage builds a fresh table from the
 * built-in texts plus the chosen file and swaps it in. One SRW lock guards the table, the file
 * list and the current language: shared for readers, exclusive only for short updates, so files
 * are searched and read with no lock held. FormatText fills a text's %s and %d places from
 * arguments in order.
 */
#include "LanguageManager.h"

#include "Logger.h"
#include "common/FileIO.h"
#include "common/Names.h"
#include "common/Numbers.h"
#include "common/TextCodec.h"
#include "common/Trim.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

#include <unordered_map>
#include <utility>

namespace {

// Holds an SRW lock in shared mode for its scope; many readers may hold it at once, and the
// destructor releases it on any return or exception.
class TSharedLock {
public:
  explicit TSharedLock(SRWLOCK& lock) : FLock(lock) { ::AcquireSRWLockShared(&FLock); }
  ~TSharedLock() { ::ReleaseSRWLockShared(&FLock); }
  TSharedLock(const TSharedLock&) = delete;
  TSharedLock& operator=(const TSharedLock&) = delete;

private:
  SRWLOCK& FLock;
};

// Holds the lock exclusively for its scope, waiting until no shared or exclusive holder is left.
class TExclusiveLock {
public:
  explicit TExclusiveLock(SRWLOCK& lock) : FLock(lock) { ::AcquireSRWLockExclusive(&FLock); }
  ~TExclusiveLock() { ::ReleaseSRWLockExclusive(&FLock); }
  TExclusiveLock(const TExclusiveLock&) = delete;
  TExclusiveLock& operator=(const TExclusiveLock&) = delete;

private:
  SRWLOCK& FLock;
};

// The pairs of a language file; empty when it cannot be read.
std::vector<std::pair<std::wstring, std::wstring>> ReadPairs(const std::wstring& path) {
  // A missing file reads as empty text; a failed read is logged and yields no pairs, so that file
  // does not stop a scan or a selection.
  std::string bytes;
  try {
    bytes = ReadFileIfExists(path).value_or("");
  } catch (const EWin32Error& error) {
    WriteLog(error.Message());
    return {};
  }
  // Language files are UTF-8 unless a mark says otherwise.
  const TByteOrderMark mark = ReadByteOrderMark(bytes);
  // The mark's bytes are skipped and its encoding used; where the mark reports Ansi, the text is
  // decoded as UTF-8 instead.
  const std::wstring text = DecodeText(std::string_view(bytes).substr(mark.Size),
                                       mark.Encoding == TTextEncoding::Ansi ? TTextEncoding::Utf8 : mark.Encoding);
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    // Lines are split at '\n' and trimmed of blanks, tabs, '\r' and '\n', so CRLF and LF files
    // give the same lines.
    const std::wstring line(TrimCharacters(std::wstring_view(text).substr(start, end - start), L" \t\r\n"));
    start = end + 1;
    const size_t equals = line.find(L'=');
    // Empty lines, lines that start with ';' and lines without '=' are skipped. The split is at
    // the first '=', and only the name is trimmed again: "File = Datei" gives the name "File" and
    // the text " Datei" with its leading blank, while "a=b=c" gives "a" and "b=c".
    if (line.empty() || line[0] == L';' || equals == std::wstring::npos) continue;
    pairs.emplace_back(TrimCharacters(std::wstring_view(line).substr(0, equals), L" \t\r\n"), line.substr(equals + 1));
  }
  return pairs;
}

// The first pair whose name SameName matches with "Language" decides alone: "Language=1031"
// declares 1031, while a value ParseNumber rejects, 0, or one above 0xFFFF declares none, even if
// a later Language line holds a valid number.
std::optional<WORD> DeclaredLanguage(const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
  for (const auto& [name, text] : pairs) {
    if (!SameName(name, L"Language")) continue;
    // Anything but a number of a language: the file declares none.
    const auto value = ParseNumber<unsigned long>(text);
    if (value && *value > 0 && *value <= 0xFFFF) return static_cast<WORD>(*value);
    return std::nullopt;
  }
  return std::nullopt;
}

// Appends the full path of every non-directory entry matching the mask in the folder, then, when
// recurse is set, does the same in each subfolder, depth first. A folder that cannot be searched
// adds nothing and raises nothing.
void CollectMatches(const std::wstring& folder, const std::wstring& mask, bool recurse,
                    std::vector<std::wstring>& paths) {
  // A separator is added unless the folder already ends in one; an empty folder leaves the pattern
  // relative to the current directory.
  const std::wstring base = folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
  WIN32_FIND_DATAW data;
  {
    // This handle closes at the end of the block, before the second search opens, so each level
    // keeps only one search open while it recurses.
    TFindHandle find(::FindFirstFileW((base + mask).c_str(), &data));
    if (find) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.push_back(base + data.cFileName);
      } while (::FindNextFileW(find.Get(), &data));
    }
  }
  if (!recurse) return;
  // The second search uses "*" so that every subfolder is entered, whether or not its name matches
  // the mask; "." and ".." are skipped so the folder itself and its parent are not entered again.
  TFindHandle find(::FindFirstFileW((base + L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
      CollectMatches(base + name, mask, recurse, paths);
  } while (::FindNextFileW(find.Get(), &data));
}

}  // namespace

// Walks the format once and takes the arguments left to right: "%%" gives "%", "%s" takes a
// wstring and "%d" an int64_t. For example "Repaired: %d. Could not be repaired: %d." with {3, 1}
// gives "Repaired: 3. Could not be repaired: 1.". A placeholder whose argument has the other type,
// an unknown letter after '%' and a missing argument all raise ELanguageError; arguments left over
// are ignored.
std::wstring FormatText(std::wstring_view format, const std::vector<TFormatArgument>& arguments) {
  std::wstring result;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // A '%' as the last character has no letter after it and is copied as it is.
    if (format[i] != L'%' || i + 1 == format.size()) {
      result += format[i];
      continue;
    }
    const wchar_t kind = format[++i];
    if (kind == L'%') {
      result += L'%';
      continue;
    }
    // Texts may come from language files, so the count of placeholders is checked here at each use
    // rather than assumed.
    if (next >= arguments.size()) throw ELanguageError(L"Format: too few arguments");
    const TFormatArgument& argument = arguments[next++];
    if (kind == L's' && std::holds_alternative<std::wstring>(argument))
      result += std::get<std::wstring>(argument);
    else if (kind == L'd' && std::holds_alternative<int64_t>(argument))
      result += std::to_wstring(std::get<int64_t>(argument));
    else
      throw ELanguageError(L"Format: argument does not fit %" + std::wstring(1, static_cast<wchar_t>(kind)));
  }
  return result;
}

namespace {

// One built-in text: the identifier it stands for, the name a language file gives it, and the
// English text used when no file replaces it.
struct TTextRow {
  TTextId Id;
  const wchar_t* Name;
  const wchar_t* Text;
};

// clang-format off
constexpr TTextRow DefaultTexts[] = {
    {TTextId::AtKey, L"at_key", L"at key"},
    {TTextId::CompromisedRegKey, L"Compromised_reg_key", L"Compromised registry key"},
    {TTextId::File, L"File", L"File"},
    {TTextId::InvalidData, L"Invalid_data", L"Invalid data of"},
    {TTextId::RegistryKey, L"Registry_key", L"Registry key"},
    {TTextId::RegistryStrData, L"Registry_str_data", L"Registry string data"},
    {TTextId::RegValueDesc, L"Reg_value_desc", L"Value\"%s\" at %s\\%s"},
    {TTextId::RegistryValue, L"Registry_value", L"Registry value"},
    {TTextId::ScheduledTask, L"Scheduled_task", L"Scheduled task"},
    {TTextId::ReasonCaption, L"Reason_caption", L"%s: %s"},
    {TTextId::GoneFileReason, L"Gone_file_reason", L"%s is gone"},
    {TTextId::WholeKeyReason, L"Whole_key_reason", L"the whole key goes, with its subkeys"},
    {TTextId::ExpectedDataReason, L"Expected_data_reason", L"it should be \"%s\""},
    {TTextId::MalwareFileReason, L"Malware_file_reason", L"malware is known to leave a file of this name"},
    {TTextId::MissingProgram, L"Missing_program", L"Critical system file %s not found"},
    {TTextId::MissingProgramReason, L"Missing_program_reason", L"%s is missing"},
    {TTextId::FindingsCaption, L"Findings_caption", L"Registry problems"},
    {TTextId::FindingsText, L"Findings_text",
     L"Every checked entry is deleted when you click Next, after a backup of it is saved. Uncheck the entries you "
     L"want to keep."},
    {TTextId::ColumnKey, L"Column_key", L"Key or task"},
    {TTextId::ColumnValue, L"Column_value", L"Value or command"},
    {TTextId::ColumnView, L"Column_view", L"View"},
    {TTextId::ColumnReason, L"Column_reason", L"Why it was found"},
    {TTextId::ViewBits, L"View_bits", L"%d-bit"},
    {TTextId::DefaultValue, L"Default_value", L"(Default)"},
    {TTextId::GroupChosen, L"Group_chosen", L"Registry problems: %d of %d problems chosen"},
    {TTextId::ScanDone, L"Scan_done",
     L"The scan is finished. Problems found: %d. Click Next to repair the checked lines; you are asked first, and "
     L"a backup of everything repaired is saved."},
    {TTextId::NothingChosen, L"Nothing_chosen",
     L"No line is checked, so nothing was repaired. Check the lines to repair and click Next, or click Cancel to "
     L"leave everything as it is."},
    {TTextId::RepairQuestion, L"Repair_question",
     L"Problems to repair: %d.\r\n\r\nEach of them is deleted or set right after a backup of it is saved; "
     L"\"Undo an earlier repair\" on the first page puts it back.%s\r\n\r\nRepair them now?"},
    {TTextId::RepairWholeKeys, L"Repair_whole_keys", L"\r\n\r\nThese keys go whole, with every key and value below them:%s"},
    {TTextId::RepairTally, L"Repair_tally", L"Repaired: %d. Could not be repaired: %d. Not chosen, left as they are: %d."},
    {TTextId::RepairAgain, L"Repair_again", L"What could not be repaired is still checked: click Next to try it again."},
    {TTextId::RepairFailures, L"Repair_failures", L"Problems that could not be repaired: %d. They are still checked in the list."},
    {TTextId::RepairFailuresMore, L"Repair_failures_more", L"... and %d more."},
    {TTextId::SuccessPartial, L"Success_partial", L"Pathmender repaired the problems you chose."},
    {TTextId::RepairBackups, L"Repair_backups",
     L"A backup of everything that was repaired is kept in %s. \"Undo an earlier repair\" on the first page "
     L"puts it back."},
    {TTextId::CheckAll, L"Check_all", L"Check &all"},
    {TTextId::UncheckAll, L"Uncheck_all", L"&Uncheck all"},
    {TTextId::OkButton, L"OK_button", L"&OK"},
    {TTextId::CancelButton, L"Cancel_button", L"&Cancel"},
    {TTextId::UndoCaption, L"Undo_caption", L"Undo an earlier repair"},
    {TTextId::UndoText, L"Undo_text", L"Check the repairs to undo and click Restore. What each of them removed or changed is put back."},
    {TTextId::PreviewCaption, L"Preview_caption", L"What will be sent"},
    {TTextId::PreviewText, L"Preview_text",
     L"This is what Next sends to our support team: the report exactly as shown, which describes this computer's "
     L"programs and settings, and these files, packed into one password-protected ZIP archive, uploaded by FTP and "
     L"announced by mail. Nothing is sent before you click Next."},
    {TTextId::PreviewFiles, L"Preview_files", L"Files:"},
    {TTextId::PreviewButton, L"Preview_button", L"Preview..."},
    {TTextId::SaveCopy, L"Save_copy", L"&Save a copy..."},
    {TTextId::SaveCopyCaption, L"Save_copy_caption", L"Save a copy of the report"},
    // A file dialog's filter: pairs of what is shown and the pattern, each ended by '|'.
    {TTextId::TextFilesFilter, L"Text_files_filter", L"Text files (*.txt)|*.txt|All files (*.*)|*.*|"},
    {TTextId::DeliveryFailed, L"Delivery_failed",
     L"Sending failed; the log below says why and where the archive is kept. Click Retry to send it again, or "
     L"Save a copy to keep it elsewhere."},
    {TTextId::ArchiveKept, L"Archive_kept", L"The archive is kept as %s."},
    {TTextId::ArchiveCopied, L"Archive_copied", L"A copy of the archive was saved as %s."},
    {TTextId::SaveArchiveCaption, L"Save_archive_caption", L"Save a copy of the support request"},
    {TTextId::ZipFilesFilter, L"Zip_files_filter", L"ZIP archives (*.zip)|*.zip|All files (*.*)|*.*|"},
    {TTextId::UndoNothing, L"Undo_nothing", L"There is nothing to undo: no repair has saved a backup yet."},
    {TTextId::TimeUnknown, L"Time_unknown", L"(no time recorded)"},
    {TTextId::ColumnTime, L"Column_time", L"Time"},
    {TTextId::ColumnType, L"Column_type", L"Type"},
    {TTextId::ColumnDescription, L"Column_description", L"Description"},
    {TTextId::ColumnRestored, L"Column_restored", L"Restored"},
    {TTextId::RestoreButton, L"Restore_button", L"&Restore"},
    {TTextId::CloseButton, L"Close_button", L"&Close"},
    {TTextId::RestoredCount, L"Restored_count", L"Records restored: %d."},
    {TTextId::NotRestoredCount, L"Not_restored_count", L"Records that could not be restored: %d."},
    {TTextId::AlreadyRestoredCount, L"Already_restored_count", L"Records that were restored before and were left as they are: %d."},
    {TTextId::ReplaceQuestion, L"Replace_question",
     L"Records that would overwrite what is there again with other data: %d.%s\r\n\r\nReplace it? What is there now "
     L"is saved as a new record first, so that it can be restored too."},
    {TTextId::TrustOldQuestion, L"Trust_old_question",
     L"Records without a seal (an older Pathmender wrote them, or someone took their seal off): %d.%s\r\n\r\n"
     L"Restore them only if nobody but administrators could change the backup store. Restore them?"},
    {TTextId::ProgramName, L"Program_name", L"Pathmender"},
    {TTextId::ContactLink, L"Contact_link", L"C&ontact Support"},
    {TTextId::BackButton, L"Back_button", L"< &Back"},
    {TTextId::NextButton, L"Next_button", L"&Next >"},
    {TTextId::FinishButton, L"Finish_button", L"&Finish"},
    {TTextId::CancelQuestion, L"Cancel_question", L"Solving process is not finished yet. Are you sure you want to exit?"},
    {TTextId::WelcomeTitle, L"Welcome_title", L"Welcome to Pathmender"},
    {TTextId::WelcomeText, L"Welcome_text", L"This Wizard will help you easily get rid of \u201cWindows cannot find\u201d error messages and fix all associated problems so that your system remains safe and stable. Before clicking Next, remember that we DO guarantee that your problem will be solved. This is why we are very different from other software vendors \u2013 we guarantee the quality of our work."},
    {TTextId::UndoLink, L"Undo_link", L"&Undo an earlier repair"},
    {TTextId::WelcomeNext, L"Welcome_next", L"Click Next to solve your problem now"},
    {TTextId::ErrorQuestion, L"Error_question", L"What kind of error message do you see?"},
    {TTextId::WindowsCannotFind, L"Windows_cannot_find", L"&Windows cannot find [some file or path]. Make sure you typed the name correctly, and then try again. To search a file, click the Start button, and then click Search"},
    {TTextId::CannotAccess, L"Cannot_access", L"Windows can not &access the specified device, path or file. You may not have the appropriate permissions to access the item"},
    {TTextId::CannotFindPath, L"Cannot_find_path", L"The system cannot find the &path specified"},
    {TTextId::CannotFindModule, L"Cannot_find_module", L"The specified &module could not be found"},
    {TTextId::CannotLoad, L"Cannot_load", L"Could not &load or run [some file or path] specified in the registry. Make sure the file exists on your computer or remove the reference to it in the registry"},
    {TTextId::AnswerHint, L"Answer_hint", L"After you have selected the answer, click Next to continue"},
    {TTextId::WhenQuestion, L"When_question", L"I see this error message:"},
    {TTextId::WhenStartup, L"When_startup", L"On Windows &startup"},
    {TTextId::WhenOpenFolder, L"When_open_folder", L"When I open some folder or &drive"},
    {TTextId::WhenOpenComputer, L"When_open_computer", L"When I open My Co&mputer (Computer on Vista)"},
    {TTextId::WhenOpenControlPanel, L"When_open_control_panel", L"When I open Control &Panel"},
    {TTextId::InfoText, L"Info_text", L"You are one step away from solving your problem now.\r\n\r\nPlease type the exact &text of the error message you see\r\ninto the text area below:"},
    {TTextId::InfoHint, L"Info_hint", L"After you have done this, click Next to solve your problem."},
    {TTextId::ScanDescription, L"Scan_description", L"Pathmender is scanning your computer for the possible reasons of your problem. Please, be patient."},
    {TTextId::Scanning, L"Scanning", L"Scanning:"},
    {TTextId::DetailsButton, L"Details_button", L"&Details..."},
    {TTextId::SuccessTitle, L"Success_title", L"Pathmender successfully resolved your problem. "},
    {TTextId::SuccessTally, L"Success_tally", L"Every problem found was repaired."},
    {TTextId::SuccessText, L"Success_text", L"If you have any problems or questions regarding this program or the problem you had, please submit your support &ticket here:"},
    {TTextId::SuccessReply, L"Success_reply", L"Our support staff will reply shortly and do their best to help you."},
    {TTextId::Happy, L"Happy", L"Happy computing!"},
    {TTextId::StillAppears, L"Still_appears", L"Your error &message still appears? Send a support request"},
    {TTextId::FailedText, L"Failed_text", L"Pathmender could not find the reason for the problem in automatic mode. A live human from our support team is needed to look into your issue. We will continue solving your problem in semi-automatic mode. Please write your name and valid email address below and click Next. In several hours (or sometimes even minutes) you will receive an email from our support staff with the solution of your problem."},
    {TTextId::FailedNote, L"Failed_note", L"Please note that if you specify a wrong email address, our support staff won\u2019t be able to contact you."},
    {TTextId::NameLabel, L"Name_label", L"N&ame:"},
    {TTextId::EmailLabel, L"Email_label", L"&Email:"},
    {TTextId::FailedHint, L"Failed_hint", L"Click Next to get help from a real human"},
    {TTextId::NameAndEmailNeeded, L"Name_and_email_needed", L"Please enter your real name and a working email address (such as pat@example.org) before clicking Next."},
    {TTextId::ReportText, L"Report_text", L"The Wizard is now collecting information about your system, generating and sending your report to the Support Team. Please be patient."},
    {TTextId::RetryButton, L"Retry_button", L"&Retry"},
    {TTextId::ReportHint, L"Report_hint", L"Please wait until the request is sent."},
    {TTextId::DeliveryDone, L"Delivery_done", L"The information about your problem was passed to our support team. Please expect our answer via email shortly."},
    {TTextId::AttachLabel, L"Attach_label", L"If you want to send us suspicious files, add them &here:"},
    {TTextId::SendNote, L"Send_note", L"Next packs these files with a report of this computer\u2019s programs and settings into a password-protected ZIP archive, uploads it to our support team by FTP and announces it by mail. Preview shows exactly what is sent."},
    {TTextId::PreviewRequestButton, L"Preview_request_button", L"&Preview..."},
    {TTextId::AddButton, L"Add_button", L"&Add..."},
    {TTextId::DeleteButton, L"Delete_button", L"&Delete"},
    {TTextId::AttachCaption, L"Attach_caption", L"Please, select file of screen shot (picture)"},
    {TTextId::AllFilesFilter, L"All_files_filter", L"All files (*.*)|*.*|"},
};
// clang-format on

// The table holds every identifier but None once, in the enum's order, so that an identifier is its row's index.
constexpr bool RowsInOrder() {
  // Compares each row's identifier with its position: a row missing or moved in the middle makes
  // some position disagree, and the count at the end catches rows missing after the last one.
  int index = 0;
  for (const TTextRow& row : DefaultTexts)
    if (static_cast<int>(row.Id) != index++) return false;
  return index == static_cast<int>(TTextId::None);
}
// Checked at compile time, so adding a TTextId without its row, or in another place, fails the
// build; TextName, BuiltInTable and Text use the identifier's value as the row's index and rely on
// this.
static_assert(RowsInOrder(), "DefaultTexts lists every TTextId once, in order");

}  // namespace

// The identifier's value is its row's index; None is one past the last row and has no row here.
const wchar_t* TextName(TTextId id) { return DefaultTexts[static_cast<size_t>(id)].Name; }

// Both the table's names and the asked name pass through UpperCaseName, so they are compared in
// the same form; an unknown name gives no identifier.
std::optional<TTextId> TextNamed(std::wstring_view name) {
  // Keyed by the names in upper case: a language file may write them in any.
  static const std::unordered_map<std::wstring, TTextId> named = [] {
    std::unordered_map<std::wstring, TTextId> all;
    // Built once on first use; C++ initializes a function-local static once even when threads call
    // this together.
    for (const TTextRow& row : DefaultTexts) all.emplace(UpperCaseName(row.Name), row.Id);
    return all;
  }();
  const auto found = named.find(UpperCaseName(std::wstring(name)));
  if (found == named.end()) return std::nullopt;
  return found->second;
}

// In DefaultTexts order, so each text's index is its identifier's value.
TLanguageManager::TTable TLanguageManager::BuiltInTable() {
  TTable table;
  for (const TTextRow& row : DefaultTexts) table.emplace_back(row.Text);
  return table;
}

// Until SelectLanguage takes a file, every text is the built-in English one.
TLanguageManager::TLanguageManager() : FTexts(BuiltInTable()) {}

// None gives an empty text. Any other identifier indexes FTexts directly; every table it holds
// starts as BuiltInTable and only has entries replaced, so it has one entry per row. The copy is
// made under the shared lock, so a SelectLanguage swapping the table cannot free it mid-copy.
std::wstring TLanguageManager::Text(TTextId id) const {
  if (id == TTextId::None) return {};
  TSharedLock lock(FLock);
  return FTexts[static_cast<size_t>(id)];
}

// The text is copied under the lock and formatted outside it, so a failing format holds no lock
// and other readers go on.
std::wstring TLanguageManager::Format(TTextId id, const std::vector<TFormatArgument>& arguments) const {
  return FormatText(Text(id), arguments);
}

// Collects and reads the files with no lock held, then appends under the exclusive lock those that
// declare a language. The count returned is of the files this call added; files that declare none
// or cannot be read are left out.
int TLanguageManager::ScanForLanguageFiles(const std::wstring& folder, const std::wstring& mask, bool recurse) {
  std::vector<std::wstring> paths;
  CollectMatches(folder, mask, recurse, paths);
  std::vector<TLanguageFile> found;
  for (const auto& path : paths)
    if (const auto language = DeclaredLanguage(ReadPairs(path))) found.push_back({path, *language});
  TExclusiveLock lock(FLock);
  FFiles.insert(FFiles.end(), found.begin(), found.end());
  return static_cast<int>(found.size());
}

// When several scanned files declare the language, the last one in FFiles wins, since the loop
// keeps overwriting the candidate.
void TLanguageManager::SelectLanguage(WORD language) {
  std::optional<TLanguageFile> candidate;
  {
    TSharedLock lock(FLock);
    for (const auto& file : FFiles)
      if (file.Language == language) candidate = file;
    // With no file for the language, the built-in texts are chosen and recorded as
    // DefaultLanguage. If the choice is already current nothing is rebuilt: asking twice for 1031
    // reads its file once.
    const WORD wanted = candidate ? language : DefaultLanguage;
    if (wanted == FCurrentLanguage) return;
  }
  // The shared lock has ended before the file is read and before the exclusive lock is taken: an
  // SRW lock cannot be raised from shared to exclusive by one thread, and readers of Text go on
  // meanwhile.
  TTable table = BuiltInTable();
  // Every table starts from the built-in texts, so a name the file lacks keeps its English text;
  // when a name appears twice, the later line wins.
  if (candidate) {
    // A name the program does not know (the "Language" line among them) changes nothing.
    for (auto& [name, text] : ReadPairs(candidate->Path))
      if (const auto id = TextNamed(name)) table[static_cast<size_t>(*id)] = std::move(text);
  }
  // The table and the language change under one exclusive hold, and the old table is freed while
  // it is held.
  TExclusiveLock lock(FLock);
  FTexts = std::move(table);
  FCurrentLanguage = candidate ? language : DefaultLanguage;
}

WORD TLanguageManager::CurrentLanguage() const {
  TSharedLock lock(FLock);
  return FCurrentLanguage;
}

// A copy, so the caller may walk it while a scan appends to the list.
std::vector<TLanguageFile> TLanguageManager::LanguageFiles() const {
  TSharedLock lock(FLock);
  return FFiles;
}

// The program's one manager, created on first call; the function-local static is initialized once
// even when threads race to it.
TLanguageManager& LangManager() {
  static TLanguageManager manager;
  return manager;
}

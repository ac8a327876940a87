#include "LanguageManager.h"

#include "Logger.h"
#include "common/FileIO.h"
#include "common/Numbers.h"
#include "common/TextCodec.h"
#include "common/Trim.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

#include <algorithm>
#include <optional>

namespace {

// Names compare by code after a-z are raised to A-Z, so "_" sorts after every letter.
wchar_t RaiseAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

int CompareNames(std::wstring_view a, std::wstring_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const wchar_t x = RaiseAsciiLetter(a[i]), y = RaiseAsciiLetter(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

class TSharedLock {
public:
  explicit TSharedLock(SRWLOCK& lock) : FLock(lock) { ::AcquireSRWLockShared(&FLock); }
  ~TSharedLock() { ::ReleaseSRWLockShared(&FLock); }
  TSharedLock(const TSharedLock&) = delete;
  TSharedLock& operator=(const TSharedLock&) = delete;

private:
  SRWLOCK& FLock;
};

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
  std::string bytes;
  try {
    bytes = ReadFileIfExists(path).value_or("");
  } catch (const EWin32Error& error) {
    WriteLog(error.Message());
    return {};
  }
  // Language files are UTF-8 unless a mark says otherwise.
  const TByteOrderMark mark = ReadByteOrderMark(bytes);
  const std::wstring text = DecodeText(std::string_view(bytes).substr(mark.Size),
                                       mark.Encoding == TTextEncoding::Ansi ? TTextEncoding::Utf8 : mark.Encoding);
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line(TrimCharacters(std::wstring_view(text).substr(start, end - start), L" \t\r\n"));
    start = end + 1;
    const size_t equals = line.find(L'=');
    if (line.empty() || line[0] == L';' || equals == std::wstring::npos) continue;
    pairs.emplace_back(TrimCharacters(std::wstring_view(line).substr(0, equals), L" \t\r\n"), line.substr(equals + 1));
  }
  return pairs;
}

std::optional<WORD> DeclaredLanguage(const std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
  for (const auto& [name, text] : pairs) {
    if (CompareNames(name, L"Language") != 0) continue;
    // Anything but a number of a language: the file declares none.
    const auto value = ParseNumber<unsigned long>(text);
    if (value && *value > 0 && *value <= 0xFFFF) return static_cast<WORD>(*value);
    return std::nullopt;
  }
  return std::nullopt;
}

void CollectMatches(const std::wstring& folder, const std::wstring& mask, bool recurse,
                    std::vector<std::wstring>& paths) {
  const std::wstring base = folder.empty() || folder.back() == L'\\' ? folder : folder + L"\\";
  WIN32_FIND_DATAW data;
  {
    TFindHandle find(::FindFirstFileW((base + mask).c_str(), &data));
    if (find) {
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) paths.push_back(base + data.cFileName);
      } while (::FindNextFileW(find.Get(), &data));
    }
  }
  if (!recurse) return;
  TFindHandle find(::FindFirstFileW((base + L"*").c_str(), &data));
  if (!find) return;
  do {
    const std::wstring name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
      CollectMatches(base + name, mask, recurse, paths);
  } while (::FindNextFileW(find.Get(), &data));
}

}  // namespace

std::wstring FormatText(std::wstring_view format, const std::vector<TFormatArgument>& arguments) {
  std::wstring result;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%' || i + 1 == format.size()) {
      result += format[i];
      continue;
    }
    const wchar_t kind = format[++i];
    if (kind == L'%') {
      result += L'%';
      continue;
    }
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

TLanguageManager::TTable TLanguageManager::BuiltInTable() {
  TTable table = {
      {L"at_key", L"at key"},
      {L"Compromised_reg_key", L"Compromised registry key"},
      {L"File", L"File"},
      {L"Invalid_data", L"Invalid data of"},
      {L"Registry_key", L"Registry key"},
      {L"Registry_str_data", L"Registry string data"},
      {L"Reg_value_desc", L"Value\"%s\" at %s\\%s"},
      {L"Registry_value", L"Registry value"},
      {L"Scheduled_task", L"Scheduled task"},
      // The fixed checks' lines: what was found and, after it, why.
      {L"Reason_caption", L"%s: %s"},
      {L"Gone_file_reason", L"%s is gone"},
      {L"Whole_key_reason", L"the whole key goes, with its subkeys"},
      {L"Expected_data_reason", L"it should be \"%s\""},
      {L"Malware_file_reason", L"malware is known to leave a file of this name"},
      {L"Missing_program", L"Critical system file %s not found"},
      {L"Missing_program_reason", L"%s is missing"},
      // The list of a group's findings.
      {L"Findings_caption", L"Registry problems"},
      {L"Findings_text",
       L"Every checked entry is deleted when you click Next, after a backup of it is saved. Uncheck the entries you "
       L"want to keep."},
      {L"Column_key", L"Key or task"},
      {L"Column_value", L"Value or command"},
      {L"Column_view", L"View"},
      {L"Column_reason", L"Why it was found"},
      {L"View_bits", L"%d-bit"},
      {L"Default_value", L"(Default)"},
      {L"Group_chosen", L"Registry problems: %d of %d problems chosen"},
      // The results page.
      {L"Scan_done",
       L"The scan is finished. Problems found: %d. Click Next to repair the checked lines; you are asked first, and "
       L"a backup of everything repaired is saved."},
      {L"Nothing_chosen",
       L"No line is checked, so nothing was repaired. Check the lines to repair and click Next, or click Cancel to "
       L"leave everything as it is."},
      {L"Repair_question",
       L"Problems to repair: %d.\r\n\r\nEach of them is deleted or set right after a backup of it is saved; "
       L"\"Undo an earlier repair\" on the first page puts it back.%s\r\n\r\nRepair them now?"},
      {L"Repair_whole_keys", L"\r\n\r\nThese keys go whole, with every key and value below them:%s"},
      {L"Repair_tally", L"Repaired: %d. Could not be repaired: %d. Not chosen, left as they are: %d."},
      {L"Repair_again", L"What could not be repaired is still checked: click Next to try it again."},
      {L"Repair_failures", L"Problems that could not be repaired: %d. They are still checked in the list."},
      {L"Success_partial", L"Pathmender repaired the problems you chose."},
      {L"Repair_backups",
       L"A backup of everything that was repaired is kept in %s. \"Undo an earlier repair\" on the first page "
       L"puts it back."},
      {L"Check_all", L"Check &all"},
      {L"Uncheck_all", L"&Uncheck all"},
      {L"OK_button", L"&OK"},
      {L"Cancel_button", L"&Cancel"},
      // Undoing earlier repairs.
      {L"Undo_caption", L"Undo an earlier repair"},
      {L"Undo_text", L"Check the repairs to undo and click Restore. What each of them removed or changed is put back."},
      // The look at what a support request sends.
      {L"Preview_caption", L"What will be sent"},
      {L"Preview_text",
       L"This is what Next sends to our support team: the report exactly as shown, which describes this computer's "
       L"programs and settings, and these files, packed into one password-protected ZIP archive, uploaded by FTP and "
       L"announced by mail. Nothing is sent before you click Next."},
      {L"Preview_files", L"Files:"},
      {L"Preview_button", L"Preview..."},
      {L"Save_copy", L"&Save a copy..."},
      {L"Save_copy_caption", L"Save a copy of the report"},
      {L"Delivery_failed",
       L"Sending failed; the log below says why and where the archive is kept. Click Retry to send it again, or "
       L"Save a copy to keep it elsewhere."},
      {L"Archive_kept", L"The archive is kept as %s."},
      {L"Archive_copied", L"A copy of the archive was saved as %s."},
      {L"Save_archive_caption", L"Save a copy of the support request"},
      {L"Undo_nothing", L"There is nothing to undo: no repair has saved a backup yet."},
      {L"Time_unknown", L"(no time recorded)"},
      {L"Column_time", L"Time"},
      {L"Column_type", L"Type"},
      {L"Column_description", L"Description"},
      {L"Column_restored", L"Restored"},
      {L"Restore_button", L"&Restore"},
      {L"Close_button", L"&Close"},
      {L"Restored_count", L"Records restored: %d."},
      {L"Not_restored_count", L"Records that could not be restored: %d."},
      {L"Already_restored_count", L"Records that were restored before and were left as they are: %d."},
      {L"Replace_question",
       L"Records that would overwrite what is there again with other data: %d.%s\r\n\r\nReplace it? What is there now "
       L"is saved as a new record first, so that it can be restored too."},
      {L"Trust_old_question",
       L"Records without a seal (an older Pathmender wrote them, or someone took their seal off): %d.%s\r\n\r\n"
       L"Restore them only if nobody but administrators could change the backup store. Restore them?"},
  };
  SortTable(table);
  return table;
}

void TLanguageManager::SortTable(TTable& table) {
  std::stable_sort(table.begin(), table.end(),
                   [](const auto& a, const auto& b) { return CompareNames(a.first, b.first) < 0; });
}

TLanguageManager::TLanguageManager() : FConstants(BuiltInTable()) {}

std::wstring TLanguageManager::Constant(std::wstring_view name) const {
  TSharedLock lock(FLock);
  const auto found =
      std::lower_bound(FConstants.begin(), FConstants.end(), name,
                       [](const auto& entry, std::wstring_view key) { return CompareNames(entry.first, key) < 0; });
  if (found == FConstants.end() || CompareNames(found->first, name) != 0)
    throw ELanguageError(L"Constant \"" + std::wstring(name) + L"\" not found");
  return found->second;
}

std::wstring TLanguageManager::FormatConstant(std::wstring_view name,
                                              const std::vector<TFormatArgument>& arguments) const {
  return FormatText(Constant(name), arguments);
}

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

void TLanguageManager::SelectLanguage(WORD language) {
  std::optional<TLanguageFile> candidate;
  {
    TSharedLock lock(FLock);
    for (const auto& file : FFiles)
      if (file.Language == language) candidate = file;
    const WORD wanted = candidate ? language : DefaultLanguage;
    if (wanted == FCurrentLanguage) return;
  }
  TTable table = BuiltInTable();
  if (candidate) {
    for (auto& [name, text] : ReadPairs(candidate->Path)) {
      if (CompareNames(name, L"Language") == 0) continue;
      const auto existing = std::find_if(table.begin(), table.end(),
                                         [&](const auto& entry) { return CompareNames(entry.first, name) == 0; });
      if (existing != table.end()) existing->second = std::move(text);
    }
  }
  TExclusiveLock lock(FLock);
  FConstants = std::move(table);
  FCurrentLanguage = candidate ? language : DefaultLanguage;
}

WORD TLanguageManager::CurrentLanguage() const {
  TSharedLock lock(FLock);
  return FCurrentLanguage;
}

std::vector<TLanguageFile> TLanguageManager::LanguageFiles() const {
  TSharedLock lock(FLock);
  return FFiles;
}

TLanguageManager& LangManager() {
  static TLanguageManager manager;
  return manager;
}

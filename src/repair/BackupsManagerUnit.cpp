/*
 * Keeps the backup store: an INI file of sections, one per record plus a Count section, loaded
 * whole into FContent, with FIndex mapping each upper-cased section name to its position and
 * FSections listing the record sections in the order that gives each record its index. A writer
 * takes the store's lock, puts back what a killed run left, loads, then removes record folders an
 * earlier writer made but never saved. Changes go to FContent through WriteValue and reach disk
 * only at Save, which reseals sealed sections, writes a copy, proves it and renames it over the
 * store; DiscardChanges returns to the last loaded or saved content. Record folders live under
 * backuped and are named by record code; those this run made stay listed in a side file until a
 * saved store names them.
 */
#include "BackupsManagerUnit.h"

#include "BackupTime.h"

#include "ExactText.h"
#include "HiveFiles.h"
#include "RecordSeal.h"
#include "StoreAccess.h"

#include "common/FileIO.h"
#include "common/Names.h"
#include "common/Numbers.h"
#include "common/ScopeExit.h"
#include "common/TextCodec.h"
#include "common/Trim.h"
#include "core/Logger.h"

#include <algorithm>
#include <sstream>

namespace {

// An INI line's name and value lose their blanks and tabs only: other
// control characters are part of what was written.
std::wstring Trimmed(const std::wstring& text) { return std::wstring(TrimCharacters(text, L" \t")); }

// A linear search of a section's name-value pairs by SameName; the same template serves a const
// section, giving a const iterator, and one being changed.
template <typename TKeys>
auto FindKey(TKeys& keys, const std::wstring& ident) {
  return std::find_if(keys.begin(), keys.end(), [&](const auto& key) { return SameName(key.first, ident); });
}

// Registry text may hold line breaks; written as they are, they would start
// keys or sections of their own.
std::wstring LineSafe(std::wstring text) {
  for (auto& c : text)
    if (c < L' ' || c == 0x7F) c = L'?';
  return text;
}

// Only such a code is ever part of a path: no sign, no leading zero, no
// separator, and it fits the code counter.
std::optional<int32_t> PlainDecimal(const std::wstring& code) {
  // "0" passes, while "007" and "" do not; more than ten digits can never fit, so they are refused
  // before the sum is built.
  if (code.empty() || code.size() > 10 || (code[0] == L'0' && code.size() > 1)) return std::nullopt;
  int64_t value = 0;
  for (const wchar_t c : code) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + (c - L'0');
  }
  // Ten digits reach at most 9999999999, which the 64-bit sum holds; "2147483648", one above
  // INT32_MAX, is refused here.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// A folder of its own: not a file, and no junction or link leading elsewhere.
bool IsRealFolder(const std::wstring& path) {
  // INVALID_FILE_ATTRIBUTES, for a missing or unreadable path, counts as not a folder.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// True when the text survives a trip to the ANSI code page and back unchanged, the code page Save
// writes the store in.
bool AnsiCanHold(const std::wstring& text) { return AnsiToWide(WideToAnsi(text)) == text; }

int32_t ParseInteger(const std::wstring& text) {
  // Only "0x" or "0X" followed by at least one more character is read as hex; "0x" alone goes to
  // the decimal parse, fails and gives 0.
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const auto value = hex ? ParseNumber<long long>(std::wstring_view(text).substr(2), 16) : ParseNumber<long long>(text);
  // Root keys are stored signed; hexadecimal ones may be written unsigned.
  if (!value || *value < INT32_MIN || *value > UINT32_MAX) return 0;
  // Worked: "0x80000002" is 2147483650 and wraps to -2147483646; "4294967295" gives -1; text that
  // does not parse, or falls outside INT32_MIN to UINT32_MAX, gives 0.
  return static_cast<int32_t>(static_cast<uint32_t>(*value));
}

// Proves that the file holds what was written: a record is only on disk when it reads back.
void RequireContent(const std::wstring& path, const std::string& bytes) {
  // A file that cannot be found reads as no content, which fails the comparison as well.
  if (ReadOwnFile(path) != bytes)
    throw EBackupStoreError(L"The backup store file " + path + L" does not read back as it was written.");
}

}  // namespace

namespace {

// backups.lock, held open and unshared: one process at a time changes the store.
TFileHandle LockStore(const std::wstring& folder, DWORD lockWait) {
  // LockStore does not remove the lock file; a later writer opens the existing one, and holding it
  // open with no sharing is what keeps other writers out.
  const std::wstring path = folder + L"backups.lock";
  const std::wstring store = folder + L"backups.ini";
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    // Made new, or opened as itself: a link planted as the lock must not make a file elsewhere.
    TFileHandle lock(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, StoreFolderSecurity(), CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    // The file is already there: it is opened with FILE_FLAG_OPEN_REPARSE_POINT, so a link opens
    // as itself rather than its target, and still unshared.
    if (!lock && ::GetLastError() == ERROR_FILE_EXISTS)
      lock.Reset(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (lock) {
      try {
        // The handle counts as the lock only once RequireOwnFile accepts it; its EUserError is
        // turned into a store error naming the store.
        RequireOwnFile(lock.Get(), path);
      } catch (const EUserError& error) {
        throw EBackupStoreError(L"The backup store " + store + L" cannot be locked: " + error.Message());
      }
      return lock;
    }
    // Only a sharing violation means another process holds the lock; any other failure ends the
    // wait at once, carrying its code.
    const DWORD error = ::GetLastError();
    if (error != ERROR_SHARING_VIOLATION)
      throw EBackupStoreError(
          L"The backup store " + store + L" cannot be locked: " + path + L": " + SystemErrorText(error) + L".", error);
    // lockWait is in GetTickCount64 milliseconds; with 0, as RecoverInterruptedRun passes, a held
    // lock fails on the first try, otherwise the open is retried every 75 ms.
    if (::GetTickCount64() - start >= lockWait)
      throw EBackupStoreError(L"The backup store " + store +
                              L" is in use by another Pathmender. Try again when it has finished.");
    ::Sleep(75);
  }
}

// What a run killed part-way left: keys open to everyone, mounted hives.
void PutBackWhatARunLeft(const std::wstring& folder) {
  ReplayAccessListJournal(folder);
  UnloadHivesOfEndedRuns();
}

}  // namespace

TBackupsManager::TBackupsManager(std::wstring folder, TStoreAccess access, DWORD lockWait)
    : FFolder(std::move(folder)), FAccess(access) {
  const std::wstring backuped = FFolder + L"backuped";
  // Runs for readers and writers alike, before anything of the store is read.
  RequireAdministratorsOnly(FFolder, StorePath());
  if (FAccess == TStoreAccess::Write) {
    // The lock comes first, so the replay below only sees what runs that have ended left, and no
    // second writer loads the store meanwhile.
    FLock = LockStore(FFolder, lockWait);
    PutBackWhatARunLeft(FFolder);
    FJournal = std::make_unique<TAccessListJournal>(FFolder);
    const DWORD attributes = ::GetFileAttributesW(StorePath().c_str());
    // A read-only store is refused here, at the open, before any repair is recorded, instead of at
    // the first Save.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
      throw EBackupStoreError(L"The backup store " + StorePath() +
                              L" is read-only. Pathmender will not replace it; make it writable or move it aside.");
    // A backuped that exists as a file or a link is refused before loading; a missing one is made
    // below.
    if (::GetFileAttributesW(backuped.c_str()) != INVALID_FILE_ATTRIBUTES && !IsRealFolder(backuped))
      throw NotAStoreFolder(backuped);
  }
  Load();
  if (FAccess == TStoreAccess::Write) {
    ::CreateDirectoryW(backuped.c_str(), StoreFolderSecurity());  // a failure shows when a record folder is made
    // After Load: a listed folder is removed only when no loaded section names it, so without the
    // load every record's folder would look unrecorded.
    RemoveUnrecordedFolders();
  }
}

// Reads the list an earlier writer left of record folders it made; a failure to read it is logged,
// and the list is then kept for another start.
void TBackupsManager::RemoveUnrecordedFolders() {
  const std::wstring list = FFolder + UnrecordedList;
  std::optional<std::string> codes;
  try {
    codes = ReadOwnFile(list);
  } catch (...) {
    WriteLog(ErrorText(std::current_exception()));
    return;
  }
  // No list: the last writer saved every folder it made, or made none.
  if (!codes) return;
  const std::wstring backuped = FFolder + L"backuped";
  std::istringstream lines(*codes);
  // Each listed code is looked at once; after the loop the list file is deleted, whatever was or
  // was not removed.
  for (std::string line; std::getline(lines, line);) {
    // Lines end in CR LF, as ListUnrecorded and AppendUnrecorded write them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::wstring code = AnsiToWide(line);
    const std::wstring path = backuped + L"\\" + code;
    // Only a folder this store made, and that no record names.
    if (!PlainDecimal(code) || FindSection(code) != nullptr || !IsRealFolder(backuped) || !IsRealFolder(path)) continue;
    DeleteFolderTree(path);
    WriteLog(L"Removed " + path + L", which a repair that did not finish left without a record");
  }
  ::DeleteFileW(list.c_str());
}

// Rewrites the whole list from FMarkedFolders; the file is rewound and cut to nothing first, so a
// shorter list leaves no tail of the old one.
void TBackupsManager::ListUnrecorded() {
  const std::wstring list = FFolder + UnrecordedList;
  // What the last writer left was read at the open.
  if (!FUnrecorded) FUnrecorded = CreateNewFile(list, 0, StoreFolderSecurity());
  std::string text;
  for (const auto& code : FMarkedFolders) text += WideToAnsi(code) + "\r\n";
  LARGE_INTEGER start = {};
  DWORD written = 0;
  if (!::SetFilePointerEx(FUnrecorded.Get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(FUnrecorded.Get()) ||
      !::WriteFile(FUnrecorded.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size())
    ThrowLastError(L"WriteFile", list);
}

// Returned rather than thrown, so each caller writes throw NotAStoreFolder(path).
EBackupStoreError TBackupsManager::NotAStoreFolder(const std::wstring& path) const {
  return EBackupStoreError(L"The backup store " + StorePath() + L" cannot be used: " + path +
                           L" is a file or a link to another place, not a folder of the store. Move it aside and "
                           L"try again.");
}

void RecoverInterruptedRun(const std::wstring& folder) {
  // No journal file means no access lists to put back, so no lock is taken and only the hives are
  // unloaded.
  if (::GetFileAttributesW((folder + TAccessListJournal::FileName).c_str()) == INVALID_FILE_ATTRIBUTES) {
    UnloadHivesOfEndedRuns();
    return;
  }
  try {
    // A run that holds the lock is alive, and its journal is its own.
    const TFileHandle lock = LockStore(folder, 0);
    PutBackWhatARunLeft(folder);
  } catch (const EBackupStoreError& error) {
    WriteLog(error.Message());
  }
}

// Parses the whole file into FContent and FIndex; whatever would make a later rewrite lose or
// change what the file holds is refused with its line number instead of being skipped.
void TBackupsManager::Load() {
  const std::wstring path = StorePath();
  const auto refuse = [&](size_t line, const std::wstring& problem) {
    return EBackupStoreError(L"The backup store " + path + L" cannot be used: line " + std::to_wstring(line) + L": " +
                             problem + L". Move the file aside to start a new store.");
  };
  std::string bytes;
  try {
    // A missing store reads as empty and loads with no sections.
    bytes = ReadOwnFile(path).value_or("");
  } catch (const EUserError& error) {
    throw EBackupStoreError(L"The backup store " + path + L" cannot be used: " + error.Message());
  }
  const std::string_view view = bytes;
  const TByteOrderMark mark = ReadByteOrderMark(view);
  // With a byte-order mark the text may hold what the ANSI code page cannot;
  // such a store would be rewritten with less than it held.
  const bool unicode = mark.Encoding != TTextEncoding::Ansi;
  // UTF-16 comes in two-byte units, so an odd total means the last character was cut off; this is
  // raised after parsing, at the line past the last complete one.
  const bool oddByte =
      (mark.Encoding == TTextEncoding::Utf16Le || mark.Encoding == TTextEncoding::Utf16Be) && bytes.size() % 2 != 0;
  if (!unicode) {
    if (const size_t nul = view.find('\0'); nul != std::string_view::npos) {
      const std::string_view before = view.substr(0, nul);
      throw refuse(1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n')),
                   L"it holds a NUL byte, so this is not a text file");
    }
  }
  // Decoded from just past the byte-order mark, whose size is 0 when there is none.
  const std::wstring text = DecodeText(view.substr(mark.Size), mark.Encoding);

  TSection* current = nullptr;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    ++lineNumber;
    const size_t end = text.find(L'\n', start);
    // Every line must end in a line break, as Save ends all of them with CR LF; a last line
    // without one means the file was cut off.
    if (end == std::wstring::npos) throw refuse(lineNumber, L"the file ends inside this line, so it was cut off");
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    if (unicode && line.find(L'\0') != std::wstring::npos)
      throw refuse(lineNumber, L"it holds a NUL character, so this is not a text file");
    // Save converts the whole store to the ANSI code page, so a character that does not survive
    // that would be lost; the store is refused instead.
    if (unicode && !AnsiCanHold(line))
      throw refuse(lineNumber,
                   L"it holds a character the ANSI code page cannot hold, and the store is always "
                   L"rewritten in that code page");
    line = Trimmed(line);
    // Blank lines and ';' comment lines are dropped, not kept, so the next Save writes the store
    // without them.
    if (line.empty() || line[0] == L';') continue;
    // A section header: its name is trimmed, and a name already present, compared by FIndex in
    // upper case, is refused.
    if (line.front() == L'[' && line.back() == L']') {
      const std::wstring name = Trimmed(line.substr(1, line.size() - 2));
      if (FindSection(name) != nullptr) throw refuse(lineNumber, L"the section [" + name + L"] appears twice");
      FContent.push_back({name, {}});
      FIndex.emplace(UpperCaseName(name), FContent.size() - 1);
      // current stays valid: FContent grows only at the next header, which replaces it.
      current = &FContent.back();
      continue;
    }
    const size_t equals = line.find(L'=');
    // A key line before the first section, or a line without '=', is skipped.
    if (current == nullptr || equals == std::wstring::npos) continue;
    const std::wstring ident = Trimmed(line.substr(0, equals));
    // The line is split at its first '=', so a value may itself hold '='; a name the section
    // already has is refused.
    if (FindKey(current->Keys, ident) != current->Keys.end())
      throw refuse(lineNumber, L"the key \"" + ident + L"\" appears twice in the section [" + current->Name + L"]");
    current->Keys.emplace_back(ident, Trimmed(line.substr(equals + 1)));
  }
  if (oddByte) throw refuse(lineNumber + 1, L"the file ends inside a character, so it was cut off");
  // The loaded content is what DiscardChanges returns to until the next Save.
  FSaved = FContent;
  RefillSections();
}

// Erasing a section shifts the positions of all that follow, so the index is rebuilt from
// FContent.
void TBackupsManager::RebuildIndex() {
  FIndex.clear();
  for (size_t i = 0; i < FContent.size(); ++i) FIndex.emplace(UpperCaseName(FContent[i].Name), i);
}

// The pointer is into FContent and goes stale at the next push_back or erase.
TBackupsManager::TSection* TBackupsManager::FindSection(const std::wstring& name) {
  const auto found = FIndex.find(UpperCaseName(name));
  return found == FIndex.end() ? nullptr : &FContent[found->second];
}

const TBackupsManager::TSection* TBackupsManager::FindSection(const std::wstring& name) const {
  const auto found = FIndex.find(UpperCaseName(name));
  return found == FIndex.end() ? nullptr : &FContent[found->second];
}

// A missing section or key gives empty text, the same as a key set to nothing.
std::wstring TBackupsManager::ReadValue(const std::wstring& section, const std::wstring& ident) const {
  if (const TSection* found = FindSection(section)) {
    const auto key = FindKey(found->Keys, ident);
    if (key != found->Keys.end()) return key->second;
  }
  return {};
}

// Every name and value goes through LineSafe first, so none can start a line of its own in the
// file.
void TBackupsManager::WriteValue(const std::wstring& section, const std::wstring& ident, const std::wstring& value) {
  const std::wstring name = LineSafe(section);
  TSection* found = FindSection(name);
  if (found == nullptr) {
    // A new section goes to the end of FContent and is indexed at that position; a record section
    // made here gets its seal at Save.
    FContent.push_back({name, {}, SameName(name, L"Count") ? TSealing::Unsealed : TSealing::Sealed});
    FIndex.emplace(UpperCaseName(name), FContent.size() - 1);
    found = &FContent.back();
  } else if (found->Sealing == TSealing::Unchecked && !SameName(name, L"Count")) {
    // Decided before the change: a record nobody sealed must not be sealed by its being marked.
    found->Sealing = SealHolds(*found) ? TSealing::Sealed : TSealing::Unsealed;
  }
  const std::wstring key = LineSafe(ident);
  // An existing key keeps its place and takes the new value; a new key is appended.
  const auto existing = FindKey(found->Keys, key);
  if (existing != found->Keys.end())
    existing->second = LineSafe(value);
  else
    found->Keys.emplace_back(key, LineSafe(value));
}

std::wstring TBackupsManager::NextFreeCode() {
  // Listed once: listing backuped\ for every record would cost time growing
  // with the square of their number.
  if (!FNextCode) FNextCode = FirstFreeCode();
  // Checked before use, so the largest code handed out is INT32_MAX - 1, and LastCode, one above
  // it, still fits an int32.
  const int64_t next = *FNextCode;
  if (next >= INT32_MAX)
    throw EBackupStoreError(L"The backup store " + StorePath() +
                            L" cannot take another record: its record numbers have reached the largest possible.");
  FNextCode = next + 1;
  return std::to_wstring(next);
}

// Worked: LastCode 5, sections [3] and [7], and folders 12 and "old" give max(5, 8, 13) = 13;
// names that are not plain decimals count for nothing.
int64_t TBackupsManager::FirstFreeCode() const {
  int64_t next = PlainDecimal(ReadValue(L"Count", L"LastCode")).value_or(0);
  const auto above = [&next](const std::wstring& name) {
    if (const auto code = PlainDecimal(name)) next = std::max<int64_t>(next, int64_t{*code} + 1);
  };
  for (const auto& section : FContent) above(section.Name);
  // Folders outlive their sections (a record removed by hand, a save that
  // failed after the folder was filled); a new record must not inherit one.
  const std::wstring backuped = FFolder + L"backuped";
  if (IsRealFolder(backuped)) {
    WIN32_FIND_DATAW data;
    TFindHandle find(::FindFirstFileW((backuped + L"\\*").c_str(), &data));
    // A failing listing is raised rather than ignored, since a code chosen without the folders
    // could land on one that is already there.
    if (!find) ThrowLastError(L"FindFirstFileW", backuped);
    do above(data.cFileName);
    while (::FindNextFileW(find.Get(), &data));
  }
  return next;
}

// FSections holds every section but Count, in FContent's order; a record's index is its position
// here.
void TBackupsManager::RefillSections() {
  FSections.clear();
  for (const auto& section : FContent)
    if (!SameName(section.Name, L"Count")) FSections.push_back(section.Name);
}

int32_t TBackupsManager::GetRecordCount() {
  // A missing or unparsable Count reads as 0 and falls back to the number of record sections,
  // refilling FSections on the way.
  const int32_t count = ParseInteger(ReadValue(L"Count", L"Count"));
  // A count no store reaches would wrap when a record is added.
  if (count < 0 || count == INT32_MAX)
    throw EBackupStoreError(L"The backup store " + StorePath() + L" cannot be used: its record count " +
                            std::to_wstring(count) +
                            L" is not one it can keep. Move the file aside to start a new store.");
  if (count != 0) return count;
  RefillSections();
  return static_cast<int32_t>(FSections.size());
}

int32_t TBackupsManager::AddRecord(const std::wstring& typeName, const std::wstring& description) {
  const std::wstring code = NextFreeCode();
  // The count is read before the record's section exists: a zero count makes GetRecordCount refill
  // FSections from FContent, and with the section already there the push_back below would list it
  // twice.
  WriteValue(L"Count", L"Count", std::to_wstring(GetRecordCount() + 1));
  WriteValue(code, L"Type", typeName);
  // From here on, the SetRecord calls write to this record until the next AddRecord.
  FNewestCode = code;
  SetRecordExactString(L"Desc", description);
  SetRecordString(L"Time", BackupTimeText());
  // Worked: record 8 sets LastCode 9; removing [8] later leaves LastCode at 9, so FirstFreeCode
  // still starts at 9 and the code is not used again.
  WriteValue(L"Count", L"LastCode", std::to_wstring(*PlainDecimal(code) + 1));
  FSections.push_back(code);
  // The index returned is the record's position in FSections, the one the ReadRecord calls and
  // RemoveRecord take.
  return static_cast<int32_t>(FSections.size()) - 1;
}

const std::wstring& TBackupsManager::NewestCode() const {
  // Reached by a SetRecord call before any AddRecord, or after DiscardChanges dropped the record
  // that was newest.
  if (FNewestCode.empty()) throw EInternalError(L"no backup record was opened");
  return FNewestCode;
}

void TBackupsManager::SetRecordString(const std::wstring& ident, const std::wstring& value) {
  WriteValue(NewestCode(), ident, value);
}

void TBackupsManager::SetRecordInteger(const std::wstring& ident, int32_t value) {
  SetRecordString(ident, std::to_wstring(value));
}

// The readable value passes through LineSafe and the ANSI code page; Exact<ident> holds the same
// text in the exact-text encoding, which ReadRecordExactString prefers.
void TBackupsManager::SetRecordExactString(const std::wstring& ident, const std::wstring& value) {
  SetRecordString(ident, value);
  SetRecordString(L"Exact" + ident, EscapeExact(value));
}

// For example, a role "Old" gives the keys OldSize and OldSha256.
void TBackupsManager::SetRecordDigest(const std::wstring& role, const TFileDigest& digest) {
  SetRecordString(role + L"Size", std::to_wstring(digest.Size));
  SetRecordString(role + L"Sha256", digest.Sha256);
}

std::optional<std::wstring> TBackupsManager::RecordFileDifference(int32_t index, const std::wstring& role,
                                                                  const std::wstring& path) const {
  // No digest was recorded for this role: there is nothing to compare, so no difference.
  if (!HasRecordKey(index, role + L"Sha256")) return {};
  try {
    return DigestDifference(index, role, DigestOfFile(path), path);
  } catch (const EWin32Error& error) {
    // A file that cannot be read counts as a difference, told with the system's reason.
    return path + L" cannot be read: " + SystemErrorText(error.Code());
  }
}

std::optional<std::wstring> TBackupsManager::RecordBytesDifference(int32_t index, const std::wstring& role,
                                                                   std::string_view bytes,
                                                                   const std::wstring& path) const {
  if (!HasRecordKey(index, role + L"Sha256")) return {};
  return DigestDifference(index, role, DigestOfBytes(bytes, path), path);
}

std::optional<std::wstring> TBackupsManager::DigestDifference(int32_t index, const std::wstring& role,
                                                              const TFileDigest& digest,
                                                              const std::wstring& path) const {
  // The size is compared first, as decimal text, so the message can give both sizes; the hash is
  // compared only when they agree.
  if (std::to_wstring(digest.Size) != ReadRecordString(index, role + L"Size"))
    return path + L" holds " + std::to_wstring(digest.Size) + L" bytes, not the " +
           ReadRecordString(index, role + L"Size") + L" its backup held";
  if (digest.Sha256 != ReadRecordString(index, role + L"Sha256"))
    return path + L" is not what its backup held: its SHA-256 differs";
  return {};
}

// Makes backuped and then the newest record's folder inside it; a folder already there must be a
// real folder, and any other failure is raised.
std::pair<std::wstring, std::wstring> TBackupsManager::GetRecordFolder() {
  const std::wstring& code = NewestCode();
  const std::wstring backuped = FFolder + L"backuped";
  const std::wstring path = backuped + L"\\" + code;
  for (const auto& folder : {backuped, path}) {
    if (::CreateDirectoryW(folder.c_str(), StoreFolderSecurity())) {
      if (folder != path) continue;
      // Until a saved store names it, a killed run's folder can be told from a record's.
      FMarkedFolders.push_back(code);
      // The code is pushed before the append: when the list file is not open yet, AppendUnrecorded
      // writes all of FMarkedFolders, this code included.
      AppendUnrecorded(code);
      continue;
    }
    const DWORD error = ::GetLastError();
    // An existing folder is reused and not listed, so it is never taken for a killed run's
    // leftover.
    if (error != ERROR_ALREADY_EXISTS) throw EWin32Error(error, L"CreateDirectoryW", folder);
    if (!IsRealFolder(folder)) throw NotAStoreFolder(folder);
  }
  return {path + L"\\", code};
}

const TBackupsManager::TSection& TBackupsManager::RecordSection(int32_t index) const {
  // An index outside FSections is a caller's error, raised as EInternalError.
  if (index < 0 || static_cast<size_t>(index) >= FSections.size())
    throw EInternalError(L"backup record index " + std::to_wstring(index) + L" out of range");
  const TSection* section = FindSection(FSections[static_cast<size_t>(index)]);
  if (section == nullptr) throw EInternalError(L"backup record section missing");
  return *section;
}

// Only the in-memory store changes; the record's folder is queued for Save to delete once the
// store without the record is on disk, and DiscardChanges forgets the queue.
void TBackupsManager::RemoveRecord(int32_t index) {
  const std::wstring code = RecordSection(index).Name;
  WriteValue(L"Count", L"Count", std::to_wstring(GetRecordCount() - 1));
  // A section whose name is not a plain code has no store folder to delete.
  if (PlainDecimal(code)) FFoldersToDelete.push_back(code);
  // The position comes from FIndex; FIndex is then rebuilt because every later section moved down
  // by one.
  FContent.erase(FContent.begin() + static_cast<std::ptrdiff_t>(FIndex.at(UpperCaseName(code))));
  RebuildIndex();
  // Erased at the same index, so the indices of all later records drop by one.
  FSections.erase(FSections.begin() + index);
}

std::wstring TBackupsManager::ReadRecordString(int32_t index, const std::wstring& ident) const {
  const TSection& section = RecordSection(index);
  const auto key = FindKey(section.Keys, ident);
  return key == section.Keys.end() ? std::wstring() : key->second;
}

int32_t TBackupsManager::ReadRecordInteger(int32_t index, const std::wstring& ident) const {
  return ParseInteger(ReadRecordString(index, ident));
}

bool TBackupsManager::HasRecordKey(int32_t index, const std::wstring& ident) const {
  const TSection& section = RecordSection(index);
  return FindKey(section.Keys, ident) != section.Keys.end();
}

std::wstring TBackupsManager::ReadRecordExactString(int32_t index, const std::wstring& ident) const {
  const TSection& section = RecordSection(index);
  const auto exact = FindKey(section.Keys, L"Exact" + ident);
  // Exact<ident> wins when present; without it the plain value is read, and an Exact value that
  // does not decode makes the whole store unusable.
  if (exact == section.Keys.end()) return ReadRecordString(index, ident);
  if (auto text = UnescapeExact(exact->second)) return *std::move(text);
  throw EBackupStoreError(L"The backup store " + StorePath() + L" cannot be used: the record [" + section.Name +
                          L"] holds a damaged " + exact->first + L" value. Move the file aside to start a new store.");
}

std::optional<std::wstring> TBackupsManager::ExistingRecordFolder(int32_t index) const {
  const TSection& section = RecordSection(index);
  const auto folder = FindKey(section.Keys, L"BackupFolder");
  // Only a record whose BackupFolder names its own plain code gets a path, so no stored value can
  // point it elsewhere.
  if (!PlainDecimal(section.Name) || folder == section.Keys.end() || folder->second != section.Name)
    return std::nullopt;
  const std::wstring backuped = FFolder + L"backuped";
  const std::wstring path = backuped + L"\\" + section.Name;
  // Both folders must be real, so that a link leads nothing out of the store.
  if (!IsRealFolder(backuped) || !IsRealFolder(path)) return std::nullopt;
  return path + L"\\";
}

namespace {

constexpr wchar_t SealKey[] = L"Seal";

}  // namespace

std::wstring TBackupsManager::SealOf(const TSection& section) const {
  // The section as a load reads it back from the store's lines, its seal
  // left out: in the ANSI code page, blanks around names and values gone.
  const auto asLoaded = [](const std::wstring& text) { return Trimmed(AnsiToWide(WideToAnsi(text))); };
  // Keys are sealed in their order in the section, so reordering them changes the seal.
  std::wstring text = L"[" + asLoaded(section.Name) + L"]\n";
  for (const auto& [key, value] : section.Keys)
    if (!SameName(key, SealKey)) text += asLoaded(key) + L"=" + asLoaded(value) + L"\n";
  // The secret is fetched for the first seal and kept for the manager's life.
  if (FSealSecret.empty()) FSealSecret = RecordSealSecret();
  // The digest covers the UTF-8 of the section's lines, keyed with that secret and tied to the
  // store's path.
  return KeyedDigestOfBytes(WideToUtf8(text), FSealSecret, StorePath());
}

bool TBackupsManager::SealHolds(const TSection& section) const {
  const auto seal = FindKey(section.Keys, SealKey);
  return seal != section.Keys.end() && seal->second == SealOf(section);
}

TRecordSeal TBackupsManager::RecordSeal(int32_t index) const {
  const TSection& section = RecordSection(index);
  // Sealed means the section gets a fresh seal at Save; one without a Seal key is Unsealed; one
  // that has a key is Sealed only while still unchecked and matching, and Broken otherwise, an
  // Unsealed section that still carries an old seal included.
  if (section.Sealing == TSealing::Sealed) return TRecordSeal::Sealed;
  if (FindKey(section.Keys, SealKey) == section.Keys.end()) return TRecordSeal::Unsealed;
  return section.Sealing == TSealing::Unchecked && SealHolds(section) ? TRecordSeal::Sealed : TRecordSeal::Broken;
}

void TBackupsManager::MarkRestored(int32_t index) {
  // Through WriteValue: a record whose seal held stays sealed and is resealed at Save with its
  // Restored time, while one whose seal failed stays unsealed.
  WriteValue(RecordSection(index).Name, L"Restored", BackupTimeText());
}

void TBackupsManager::Save() {
  // A store opened for reading never writes.
  if (FAccess != TStoreAccess::Write) throw EInternalError(L"the backup store was opened for reading");
  for (auto& section : FContent) {
    // Only Sealed sections get a new seal; an unchecked or unsealed one keeps whatever Seal key it
    // was loaded with.
    if (section.Sealing != TSealing::Sealed) continue;
    const std::wstring seal = SealOf(section);
    const auto key = FindKey(section.Keys, SealKey);
    if (key != section.Keys.end())
      key->second = seal;
    else
      section.Keys.emplace_back(SealKey, seal);
  }
  std::wstring text;
  for (const auto& section : FContent) {
    text += L"[" + section.Name + L"]\r\n";
    for (const auto& [key, value] : section.Keys) text += key + L"=" + value + L"\r\n";
    // Each section ends with an empty line, which Load skips.
    text += L"\r\n";
  }
  // Converted to the ANSI code page, the encoding Load expects when the file has no byte-order
  // mark.
  const std::string bytes = WideToAnsi(text);
  const std::wstring path = StorePath();
  const std::wstring temporary = path + L".new";
  // Until dismissed, any failure below removes the copy.
  TScopeExit removeCopy([&temporary] { ::DeleteFileW(temporary.c_str()); });
  // What a killed run left under the name, or a link planted there, goes; the copy is a new file.
  ::DeleteFileW(temporary.c_str());
  WriteNewFile(temporary, bytes, StoreFolderSecurity());
  // Proven before the rename, so a bad copy never replaces a good store.
  RequireContent(temporary, bytes);
  // MOVEFILE_WRITE_THROUGH makes the call return only once the rename is on disk.
  if (!::MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ThrowLastError(L"MoveFileExW", path);
  removeCopy.Dismiss();
  // Read again after the rename: what now stands under the store's name must be the very bytes
  // written.
  RequireContent(path, bytes);
  // From here, DiscardChanges returns to this content.
  FSaved = FContent;
  // A backuped\ turned into a link since the load would lead the deletions out of the store.
  const std::wstring backuped = FFolder + L"backuped";
  if (IsRealFolder(backuped)) {
    // Folders of removed records are deleted only after the store without them is on disk; the
    // queue is cleared even when backuped is not a real folder and nothing was deleted.
    for (const auto& code : FFoldersToDelete) DeleteFolderTree(backuped + L"\\" + code);
  }
  FFoldersToDelete.clear();
  // Named by the saved store now, or gone with their records: what stays
  // listed is a folder whose record was discarded.
  const size_t listed = FMarkedFolders.size();
  std::erase_if(FMarkedFolders, [this](const std::wstring& code) { return FindSection(code) != nullptr; });
  if (FMarkedFolders.size() != listed) {
    try {
      ListUnrecorded();
    } catch (const EWin32Error& error) {
      // The store is saved; a folder left listed with its record is never removed (it has one).
      WriteLog(error.Message());
    }
  }
}

void TBackupsManager::AppendUnrecorded(const std::wstring& code) {
  // With no list file open, one is made holding every marked code; otherwise only the new code is
  // appended.
  if (!FUnrecorded) {
    ListUnrecorded();
    return;
  }
  // No flush: a killed process's writes reach the file all the same.
  WriteAll(FUnrecorded.Get(), WideToAnsi(code) + "\r\n", FFolder + UnrecordedList);
}

TAccessListJournal& TBackupsManager::Journal() const {
  // Only a writer has a journal; a reader asking for one gets a store error.
  if (!FJournal) throw EBackupStoreError(L"The backup store " + StorePath() + L" is open for reading only.");
  return *FJournal;
}

TBackupsManager::~TBackupsManager() {
  // The list is deleted only when this run opened it and every folder it made is named by a saved
  // store; otherwise it stays for the next writer's RemoveUnrecordedFolders.
  if (!FUnrecorded || !FMarkedFolders.empty()) return;
  FUnrecorded.Reset();
  ::DeleteFileW((FFolder + UnrecordedList).c_str());
}

void TBackupsManager::DiscardChanges() {
  // Returns FContent to the last load or Save, sealing states included, and rebuilds FIndex and
  // FSections from it; FMarkedFolders is kept, so a discarded record's folder stays listed and a
  // later writer removes it.
  FContent = FSaved;
  RebuildIndex();
  FFoldersToDelete.clear();
  // The newest code is forgotten when its record was dropped, so a later SetRecord call raises
  // instead of recreating the section.
  if (FindSection(FNewestCode) == nullptr) FNewestCode.clear();
  RefillSections();
}

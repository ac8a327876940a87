#pragma once
// TBackupsManager: the one reader and writer of the backup store, the file
// "backups.ini" and the folder "backuped\" in the store's folder.
//
// Changes are made in memory and reach the disk when Save is called; Save
// replaces backups.ini atomically (a temporary file in the same folder,
// flushed, renamed over the old one) and reads it back, so a failed or
// interrupted write leaves the previous store whole. A repair saves its
// record before it deletes anything.
//
// The file: an INI file in the ANSI code page with CR LF lines. [Count]
// holds "Count" (records; 0 or absent means count the sections) and
// "LastCode" (the code the next record gets); each record is a section named
// by its decimal code. The record index is the position among the record
// sections in file order; it moves when a record before it goes, while the
// code is the record's for its life (the number the user is shown).
//
// Everything a record holds comes from the registry and is untrusted text.
// No written value can start a line or a section: control characters become
// '?' in the ANSI lines. Text that must come back exactly (key paths, value
// names) is written twice: the ANSI key for other readers, and "Exact" + the
// key's name holding the text escaped to printable ASCII (see EscapeExact),
// which this build reads first.
//
// Record codes name folders. Only a plain decimal code ("0", "17", no sign,
// no leading zero) is ever turned into a folder path, and only a real folder
// directly inside backuped\ (no junction or other reparse point) is written,
// read or removed. A new record takes a code that no section and no entry of
// backuped\ has. A record folder is listed in the file UnrecordedList from
// its making until the store that names it is saved; a writer that opens the
// store removes the listed folders a killed repair left without a record,
// and logs it. A folder the list does not name is never removed that way.
//
// A store that is not plainly in this format is read when its meaning is
// certain (a UTF-8 or UTF-16 file with a byte-order mark) and refused with
// EBackupStoreError naming the file and the line otherwise (duplicate
// sections or keys, a file cut off in a line, bytes that are no text). A
// refused store is never written; the user can move it aside.
#include "AccessListJournal.h"
#include "common/Digest.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The store cannot be used as it stands: damaged, read-only or in use. The
// message says which file and why, in words for the user.
class EBackupStoreError : public EUserError {
public:
  using EUserError::EUserError;
};

// Whether a record is as this program's administrators wrote it.
enum class TRecordSeal {
  // Its seal holds: written, and changed since, only by this program.
  Sealed,
  // Without a seal: written before records were sealed, or stripped of it.
  Unsealed,
  // Its seal does not hold: changed by someone else.
  Broken,
};

enum class TStoreAccess {
  // Listing: no lock, nothing is written or made.
  Read,
  // Repair and restore: the store is locked for the manager's lifetime, so
  // one process at a time changes it; a read-only backups.ini is refused.
  Write,
};

class TBackupsManager {
public:
  // How long a writer waits for another process to release the store.
  static constexpr DWORD DefaultLockWait = 30000;

  // Loads <folder>backups.ini (missing: an empty store); a writer makes sure
  // <folder>backuped\ exists. The folder ends with a backslash. Raises
  // EBackupStoreError when the store is damaged, read-only (Write), or still
  // locked by another process after lockWait milliseconds (Write).
  explicit TBackupsManager(std::wstring folder, TStoreAccess access = TStoreAccess::Write,
                           DWORD lockWait = DefaultLockWait);
  // Removes the list of unrecorded folders when it names none.
  ~TBackupsManager();
  TBackupsManager(const TBackupsManager&) = delete;
  TBackupsManager& operator=(const TBackupsManager&) = delete;

  // The journal of the keys a repair or restore opens to everyone; a
  // writer's only: raises EBackupStoreError for a reader.
  TAccessListJournal& Journal() const;

  // Raises EBackupStoreError for a count that is negative or could not grow.
  int32_t GetRecordCount();
  // Opens a new record with its "Type", "Desc" (and "ExactDesc") and "Time";
  // returns its index. Raises EBackupStoreError when the store's count is
  // negative or could not grow.
  int32_t AddRecord(const std::wstring& typeName, const std::wstring& description);
  // Write a key of the newest record; the text is made safe for one line.
  void SetRecordString(const std::wstring& ident, const std::wstring& value);
  void SetRecordInteger(const std::wstring& ident, int32_t value);
  // Writes ident (ANSI, for other readers) and "Exact" + ident (the exact text).
  void SetRecordExactString(const std::wstring& ident, const std::wstring& value);
  // Keeps what a data file of the newest record holds, by the file's role in
  // the record ("Data", "Hive", "Extra"): "<role>Size" and "<role>Sha256".
  void SetRecordDigest(const std::wstring& role, const TFileDigest& digest);
  // Why the file does not hold what the record says its role's file held
  // (cut short, changed, missing); none when it does, and for a record
  // written before digests were kept, which says nothing.
  std::optional<std::wstring> RecordFileDifference(int32_t index, const std::wstring& role,
                                                   const std::wstring& path) const;
  // The same for the bytes read from the file at path.
  std::optional<std::wstring> RecordBytesDifference(int32_t index, const std::wstring& role, std::string_view bytes,
                                                    const std::wstring& path) const;
  // The newest record's folder (created, one level) and its code. Raises
  // EBackupStoreError when that name is taken by something that is not a
  // folder this store made (a file, a junction).
  std::pair<std::wstring, std::wstring> GetRecordFolder();
  // Deletes the record's section; its folder, with everything in it, goes
  // with the next successful Save (only when its code is a plain decimal).
  void RemoveRecord(int32_t index);
  std::wstring ReadRecordString(int32_t index, const std::wstring& ident) const;
  // 0 when absent or not a number; "0x..." is read as hexadecimal.
  int32_t ReadRecordInteger(int32_t index, const std::wstring& ident) const;
  bool HasRecordKey(int32_t index, const std::wstring& ident) const;
  // The exact text of "Exact" + ident when the record has it, else ident as
  // written; raises EBackupStoreError when the exact text is damaged.
  std::wstring ReadRecordExactString(int32_t index, const std::wstring& ident) const;
  // The record's folder (ending in a backslash), when the record's code is a
  // plain decimal, its "BackupFolder" names that same code and the folder is
  // a real folder directly inside backuped\; empty otherwise.
  std::optional<std::wstring> ExistingRecordFolder(int32_t index) const;
  // Whether the record's "Seal" holds: the HMAC-SHA-256 of its section,
  // keyed by the secret only administrators can read (see RecordSeal.h).
  // A record this manager made or changed is sealed at each Save; a record
  // loaded without a holding seal never is. Raises EBackupStoreError when
  // the secret cannot be had.
  TRecordSeal RecordSeal(int32_t index) const;
  // Writes the time of now as the record's "Restored": a record a restore
  // put back is not put back again.
  void MarkRestored(int32_t index);
  // When the record was put back; empty when it was not.
  std::wstring RestoredTime(int32_t index) const { return ReadRecordString(index, L"Restored"); }
  const std::vector<std::wstring>& Sections() const noexcept { return FSections; }

  // Writes the store to disk; raises EWin32Error when it cannot, and the
  // file on disk is then the one of the previous Save. Not allowed on a
  // store opened for reading (EInternalError).
  void Save();
  // Forgets every change since the last Save (or the load).
  void DiscardChanges();

  // In the store's folder: the codes of the record folders made since the
  // last save, one a line.
  static constexpr wchar_t UnrecordedList[] = L"unrecorded.pathmender";

  const std::wstring& Folder() const noexcept { return FFolder; }
  std::wstring StorePath() const { return FFolder + L"backups.ini"; }

private:
  // Whether Save seals a section: one made here, or loaded with a holding
  // seal and changed here, is; one loaded without is not, whatever it gets.
  enum class TSealing { Unchecked, Sealed, Unsealed };
  struct TSection {
    std::wstring Name;
    std::vector<std::pair<std::wstring, std::wstring>> Keys;
    TSealing Sealing = TSealing::Unchecked;
  };

  void Load();
  TSection* FindSection(const std::wstring& name);
  const TSection* FindSection(const std::wstring& name) const;
  void RebuildIndex();
  std::wstring ReadValue(const std::wstring& section, const std::wstring& ident) const;
  void WriteValue(const std::wstring& section, const std::wstring& ident, const std::wstring& value);
  std::wstring NextFreeCode();
  // One past the highest code in use by LastCode, a section or an entry of backuped\.
  int64_t FirstFreeCode() const;
  const std::wstring& NewestCode() const;
  EBackupStoreError NotAStoreFolder(const std::wstring& path) const;
  // Removes the listed record folders that no record names, and the list.
  void RemoveUnrecordedFolders();
  // Writes FMarkedFolders as the list of unrecorded folders; one more code
  // is appended.
  void ListUnrecorded();
  void AppendUnrecorded(const std::wstring& code);
  std::optional<std::wstring> DigestDifference(int32_t index, const std::wstring& role, const TFileDigest& digest,
                                               const std::wstring& path) const;
  void RefillSections();
  bool SealHolds(const TSection& section) const;
  std::wstring SealOf(const TSection& section) const;
  const TSection& RecordSection(int32_t index) const;

  std::wstring FFolder;
  TStoreAccess FAccess;
  TFileHandle FLock;
  // The access lists this writer's repairs change; it goes before the lock.
  std::unique_ptr<TAccessListJournal> FJournal;
  std::vector<TSection> FContent;
  // Upper-case section name to its position in FContent: stores grow to
  // many thousands of records.
  std::unordered_map<std::wstring, size_t> FIndex;
  std::vector<TSection> FSaved;
  std::vector<std::wstring> FSections;
  // Codes whose folders go with the next successful Save.
  std::vector<std::wstring> FFoldersToDelete;
  // Codes of the folders made since the last Save whose records are not
  // saved: what the list file holds.
  std::vector<std::wstring> FMarkedFolders;
  TFileHandle FUnrecorded;
  // The code of the record AddRecord opened last; the Set... calls write to it.
  std::wstring FNewestCode;
  // The code the next record gets, once worked out: the lock keeps other
  // writers out, so only this manager adds sections and folders meanwhile.
  std::optional<int64_t> FNextCode;
  // Read once, when first needed.
  mutable std::vector<BYTE> FSealSecret;
};

// At a start of the window or the console program: gives back the access
// lists a killed run left changed (its journal in the store's folder) and
// unloads the hives it left mounted; logs each. Does nothing to a store
// another run is using.
void RecoverInterruptedRun(const std::wstring& folder);

#pragma once
// TBackupsManager: the one reader and writer of the backup store, the file
// "backups.ini" and the folder "backuped\" in the store's folder.
//
// Changes are made in memory and reach the disk when Save is called; Save
// replaces backups.ini atomically (a temporary file in the same folder,
// flushed, renamed over the old one), so a failed or interrupted write
// leaves the previous store whole. A repair saves its record before it
// deletes anything.
//
// The file: an INI file in the ANSI code page with CR LF lines. [Count]
// holds "Count" (records; 0 or absent means count the sections) and
// "LastCode" (the code the next record gets); each record is a section named
// by its decimal code. The record index is the position among the record
// sections in file order.
#include "common/Win32Error.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TBackupsManager {
public:
  // Loads <folder>backups.ini (missing: an empty store) and makes sure
  // <folder>backuped\ exists. The folder ends with a backslash.
  explicit TBackupsManager(std::wstring folder);

  int32_t GetRecordCount();
  // Opens a new record with its "Type" and "Desc"; returns its index.
  int32_t AddRecord(const std::wstring& typeName, const std::wstring& description);
  // Write a key of the newest record.
  void SetRecordString(const std::wstring& ident, const std::wstring& value);
  void SetRecordInteger(const std::wstring& ident, int32_t value);
  // The newest record's folder (created, one level) and its code.
  std::pair<std::wstring, std::wstring> GetRecordFolder();
  // Deletes the record's section; its folder, with everything in it, goes
  // with the next successful Save.
  void RemoveRecord(int32_t index);
  std::wstring ReadRecordString(int32_t index, const std::wstring& ident) const;
  // 0 when absent or not a number; "0x..." is read as hexadecimal.
  int32_t ReadRecordInteger(int32_t index, const std::wstring& ident) const;
  const std::vector<std::wstring>& Sections() const noexcept { return FSections; }

  // Writes the store to disk; raises EWin32Error when it cannot, and the
  // file on disk is then the one of the previous Save.
  void Save();
  // Forgets every change since the last Save (or the load).
  void DiscardChanges();

  const std::wstring& Folder() const noexcept { return FFolder; }
  std::wstring StorePath() const { return FFolder + L"backups.ini"; }
  std::wstring RecordFolderPath(const std::wstring& code) const { return FFolder + L"backuped\\" + code + L"\\"; }

private:
  struct TSection {
    std::wstring Name;
    std::vector<std::pair<std::wstring, std::wstring>> Keys;
  };

  TSection* FindSection(const std::wstring& name);
  const TSection* FindSection(const std::wstring& name) const;
  void RebuildIndex();
  std::wstring ReadValue(const std::wstring& section, const std::wstring& ident) const;
  void WriteValue(const std::wstring& section, const std::wstring& ident, const std::wstring& value);
  int32_t LastCode() const;
  void RefillSections();
  const TSection& RecordSection(int32_t index) const;

  std::wstring FFolder;
  std::vector<TSection> FContent;
  // Upper-case section name to its position in FContent: stores grow to
  // many thousands of records.
  std::unordered_map<std::wstring, size_t> FIndex;
  std::vector<TSection> FSaved;
  std::vector<std::wstring> FSections;
  std::vector<std::wstring> FFoldersToDelete;
};

// Local date and time in the user's short date and long time formats; the
// date alone at midnight.
std::wstring BackupTimeText();

#pragma once
// TFileProduct: a file that has to go, a known malware leftover or an
// autorun file found on disk. Its repair ends the processes that run from
// it and moves it into the folder of its backup record; the restore moves
// it back. Nothing is ever deleted: a file that cannot be moved into its
// record's folder stays where it is, and Fix says why.
#include "FileCheck.h"

#include <cstdint>
#include <string>

class TFileProduct : public TFileCheck {
public:
  explicit TFileProduct(std::wstring fileName);

  // Ends the processes that run from the file, clears its attributes and
  // moves it into the folder SaveBackup made: a rename on one volume, a
  // copy compared byte for byte before the file goes across volumes. Done
  // when the file is no longer in its place; a move put off until Windows
  // restarts is not a repair yet.
  TExpected<void> Fix(TAccessListJournal& journal) override;
  // Records the file's path and makes the record's folder; false, writing
  // nothing, when there is no such file.
  bool SaveBackup(TBackupsManager& manager) override;
  // Whether the last Fix failed with the file where it was and nothing of
  // it in the record's folder.
  bool LeftAsItWas() const override { return FLeftAsItWas; }
  // Moves a record's file back to its path and removes the record. Raises
  // ERestoreError and keeps the record when the record is not sound, its
  // file is not in its folder, or the move fails, and EExistsAgain when the
  // path holds another file, unless `replace`: then that file is first moved
  // into a record of its own. The same file there again is the restore.
  static void RestoreRecord(TBackupsManager& manager, int32_t index, bool replace = false);

  // The constant "File", a blank and the path.
  std::wstring GetDescription() const override;
  // The path and the reason.
  std::wstring GetCaption() const override { return CaptionWithReason(FileName, GetReason()); }
  // Its name is one known malware leaves.
  std::wstring GetReason() const override;
  TFindingFields Fields() const override;

  // Whether the volume of drive keeps 4096 bytes free beside a copy of the
  // file; logs why not.
  static bool EnoughDiskSpace(const std::wstring& drive, const std::wstring& fileName);
  struct TDiskSpace {
    int64_t FreeAvailable = 0;
    int64_t Total = 0;
  };
  // The same decision, with its log lines, for a known file size (-1 when
  // it could not be read) and the volume's answer.
  static bool EnoughDiskSpace(const std::wstring& drive, const std::wstring& fileName, int64_t fileSize,
                              const TDiskSpace& space);

  const std::wstring FileName;
  // The record's folder, ending in a backslash; empty until SaveBackup.
  const std::wstring& BackupPath() const noexcept { return FBackupPath; }

private:
  static TExpected<void> Failed(std::wstring reason);
  // Failed, with the file where it was and nothing of it in the record's folder.
  TExpected<void> Untouched(std::wstring reason);

  std::wstring FBackupPath;
  bool FLeftAsItWas = false;
};

// The letter and colon of C:\..., or \\server\share of a network path;
// empty for any other path.
std::wstring DrivePart(const std::wstring& path);

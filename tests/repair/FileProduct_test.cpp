/*
 * Tests the file repair object: a repair ends any process running from the file, then moves the
 * file into a numbered folder under a backup store and writes a record of it. A restore puts the
 * file back with its attributes and removes both the record and the folder. Further tests cover
 * the disk space check, drive parsing, and records that are unsound, locked or not what went. The
 * fixture gives each test two temporary folders: one for the files and one for the store. It also
 * sends every log line into a list that tests compare. TearDown turns off debug logging and
 * removes any renames at restart that name the files folder.
 */
#include "repair/FileProduct.h"
#include "repair/RecordRestore.h"

#include "support/SleeperProcess.h"
#include "common/FileIO.h"
#include "core/Logger.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// A path counts as existing whenever its attributes can be read, so folders count as well as
// files.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns nullopt only when the file cannot be opened, so a missing file and an empty one give
// different results.
std::optional<std::string> Content(const std::wstring& path) {
  // Read and write sharing lets this open a file that a test still holds open with read-only
  // sharing.
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  if (!file) return std::nullopt;
  // Zero-initialised, so if GetFileSizeEx fails the size stays 0 and an empty string is returned.
  LARGE_INTEGER size = {};
  ::GetFileSizeEx(file.Get(), &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  // No read is attempted on an empty file, and the result is cut to the bytes actually read.
  if (!bytes.empty()) ::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

// Removes the renames at restart that a test scheduled for its own folder,
// so that no later start of this prefix acts on them.
void ForgetRenamesAtRestart(const std::wstring& folder) {
  // The value is a REG_MULTI_SZ of source and target pairs; a pair with an empty target is a
  // deletion.
  const wchar_t* const key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
  const wchar_t* const name = L"PendingFileRenameOperations";
  HKEY opened = nullptr;
  // Without the rights to open this key (for example when not elevated), nothing is removed and no
  // error is raised.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened) != ERROR_SUCCESS) return;
  const TKeyHandle owner(opened);
  DWORD size = 0;
  // No value means nothing is scheduled, so there is nothing to remove.
  if (::RegQueryValueExW(opened, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return;
  // One extra wide character past the queried size ensures every find below meets a null and never
  // returns npos.
  std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
  ::RegQueryValueExW(opened, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
  std::vector<std::wstring> entries;
  // The data is split at each null, and the final double null yields a trailing empty entry. For
  // example, "a\0b\0\0" gives "a", "b", "" and the pair loop below drops the lone "".
  for (size_t at = 0; at < size / sizeof(wchar_t);) {
    const size_t end = data.find(L'\0', at);
    entries.push_back(data.substr(at, end - at));
    at = end + 1;
  }
  std::wstring kept;
  // Pairs are kept or dropped by their source alone, because a deletion's target is empty and so
  // cannot name the folder.
  for (size_t i = 0; i + 1 < entries.size(); i += 2)
    if (entries[i].find(folder) == std::wstring::npos) kept += entries[i] + L'\0' + entries[i + 1] + L'\0';
  // When no pair is left the value is deleted, not written as an empty list.
  if (kept.empty()) {
    ::RegDeleteValueW(opened, name);
    return;
  }
  // The closing extra null ends the multi-string list.
  kept += L'\0';
  ::RegSetValueExW(opened, name, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                   static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
}

// The fixture's Files folder holds the files under repair, and Store holds the records and their
// copies.
class FileProductTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Logging starts as if the program ran with -debug, and each line written is appended to
    // Lines, so tests can compare the lines a call logged.
    InitLog(L"-debug", {L"prog.exe", L"-debug"}, Files.Path() + L"prog.exe");
    SetLogWriter([this](const std::wstring& line) { Lines.push_back(line); });
  }
  void TearDown() override {
    // Logging is set up again without -debug before the restart renames for this test's folder are
    // cleared.
    InitLog(L"-debug", {L"prog.exe"}, Files.Path() + L"prog.exe");
    ForgetRenamesAtRestart(Files.Path());
  }

  // The log lines of one source, without their time stamps.
  std::vector<std::wstring> Logged(const std::wstring& source) const {
    std::vector<std::wstring> found;
    // For example, a line holding " TFileProduct::Fix: DeleteFile failed ..." gives "DeleteFile
    // failed ...", with everything up to the marker dropped.
    const std::wstring marker = L" " + source + L": ";
    for (const auto& line : Lines)
      if (const size_t at = line.find(marker); at != std::wstring::npos)
        found.push_back(line.substr(at + marker.size()));
    return found;
  }

  // Records, saves, fixes: the repair run's step.
  TRepairOutcome Repair(TFileProduct& problem) {
    // A fresh manager over Store is used for each repair, so each call reads the store as it is on
    // disk.
    TBackupsManager manager(Store.Path());
    return RepairWithBackup(problem, manager);
  }

  // Path of a kept copy: code "0" and name "Trojan.exe" give Store's path followed by
  // "backuped\0\Trojan.exe".
  std::wstring Kept(const std::wstring& code, const std::wstring& name) const {
    return Store.Path() + L"backuped\\" + code + L"\\" + name;
  }

  TTempFolder Files;
  TTempFolder Store;
  std::vector<std::wstring> Lines;
};

// The caption is the path, then ": ", then the reason; the description prefixes the type name
// "File".
TEST_F(FileProductTest, Texts) {
  const TFileProduct problem(L"C:\\WINDOWS\\system32\\drivers\\intel.exe");
  EXPECT_EQ(problem.GetDescription(), L"File C:\\WINDOWS\\system32\\drivers\\intel.exe");
  EXPECT_EQ(problem.GetReason(), L"malware is known to leave a file of this name");
  EXPECT_EQ(problem.GetCaption(),
            L"C:\\WINDOWS\\system32\\drivers\\intel.exe: malware is known to leave a file of this name");
  EXPECT_EQ(problem.GetTypeName(), L"File");
  EXPECT_EQ(problem.GetKind(), 2);
}

// The file is both running and hidden, read-only and system, so the repair must end its process
// and get past its attributes before it can move it.
TEST_F(FileProductTest, ARunningHiddenReadOnlyFileGoesIntoItsRecordAndComesBack) {
  const std::wstring path = Files.Path() + L"Trojan.exe";
  CopyTestFile(SleeperProgram(), path);
  const auto original = Content(path);
  ASSERT_TRUE(original);
  // The sleeper runs from the copied file, so the file is an executing image until the repair ends
  // it.
  const TSleeper running(path);
  const DWORD attributes =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), attributes));

  TFileProduct problem(path);
  const TRepairOutcome outcome = Repair(problem);
  ASSERT_TRUE(outcome) << Shown(outcome.Why());
  EXPECT_TRUE(running.Ended());
  EXPECT_FALSE(Exists(path));
  // The first record in an empty store gets folder code "0", and BackupPath ends with a backslash.
  EXPECT_EQ(problem.BackupPath(), Store.Path() + L"backuped\\0\\");
  EXPECT_EQ(Content(Kept(L"0", L"Trojan.exe")), original);

  TBackupsManager manager(Store.Path());
  ASSERT_EQ(manager.Sections().size(), 1u);
  EXPECT_EQ(manager.ReadRecordString(0, L"Type"), L"TFileProduct");
  EXPECT_EQ(manager.ReadRecordString(0, L"Desc"), L"File " + path);
  // The path is read back through the exact-string reader, the reader the record's writer is
  // paired with.
  EXPECT_EQ(manager.ReadRecordExactString(0, L"FilePath"), path);
  EXPECT_EQ(manager.ReadRecordString(0, L"BackupFolder"), L"0");

  // RestoreRecord changes the manager in memory; only Save writes the removal of the record to
  // disk.
  TFileProduct::RestoreRecord(manager, 0);
  manager.Save();
  EXPECT_EQ(Content(path), original);
  EXPECT_EQ(::GetFileAttributesW(path.c_str()), attributes);  // as it went, not as the repair left it
  // A separate read-only manager confirms that the record is gone from the file on disk, not just
  // from memory.
  EXPECT_TRUE(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().empty());
  EXPECT_FALSE(Exists(Store.Path() + L"backuped\\0"));
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Non-ASCII letters, a character outside the basic plane, blanks, '=' and
// '[': the path comes back from the store exactly, through a fresh load.
TEST_F(FileProductTest, AnOddPathComesBackExactly) {
  // Blanks, '[', ']' and '=' in the folder name test that the store keeps the path exactly,
  // whatever the record syntax.
  const std::wstring folder = Files.Path() + L" Ünïcødé ж 日本 [x]=y\\";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring path = folder + L" Nämé \U0001F600 =%41;.txt";
  // WriteFile takes a path relative to Files, so Files' prefix is cut off the full folder path
  // first.
  Files.WriteFile(folder.substr(Files.Path().size()) + path.substr(folder.size()), "odd content");

  TFileProduct problem(path);
  ASSERT_TRUE(Repair(problem));
  ASSERT_FALSE(Exists(path));
  // With the folder removed, the restore has to create the parent folder again to put the file
  // back.
  ASSERT_TRUE(::RemoveDirectoryW(folder.c_str()));  // the restore makes it again

  TBackupsManager manager(Store.Path());
  TFileProduct::RestoreRecord(manager, 0);
  manager.Save();
  EXPECT_EQ(Content(path), "odd content");
}

// A file that is already gone counts as repaired, with no record written and exactly one log line
// naming Win32 error 2, file not found.
TEST_F(FileProductTest, AVanishedFileIsRepairedWithOneLogLine) {
  TFileProduct problem(Files.Path() + L"gone.exe");
  const TRepairOutcome outcome = Repair(problem);
  EXPECT_TRUE(outcome);
  EXPECT_TRUE(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().empty());
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Logged(L"TFileProduct::Fix"), std::vector<std::wstring>{L"DeleteFile failed " + SystemErrorText(2)});
}

TEST_F(FileProductTest, WhatIsNotAFileWithABackupStays) {
  const std::wstring file = Files.WriteFile(L"kept.exe", "kept");
  const std::wstring folder = Files.Path() + L"folder.exe";
  ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));

  // Fix refuses a file that has no backup record, even though nothing else stops it.
  TFileProduct unrecorded(file);  // Fix alone, without SaveBackup
  // Fix takes an access-list journal; one rooted in Files is enough here.
  TAccessListJournal journal(Files.Path());
  const TExpected<void> fixed = unrecorded.Fix(journal);
  EXPECT_FALSE(fixed);
  EXPECT_FALSE(fixed.Why().empty());
  EXPECT_EQ(Content(file), "kept");

  TFileProduct notAFile(folder);
  // A folder whose name looks like a program is still not a file, so the repair fails before any
  // record is written.
  const TRepairOutcome outcome = Repair(notAFile);
  EXPECT_FALSE(outcome);
  EXPECT_FALSE(outcome.Why().empty());
  EXPECT_TRUE(Exists(folder));
  // No backups.ini in Store shows that the failed repair wrote no record at all.
  EXPECT_FALSE(Exists(Store.Path() + L"backups.ini"));
}

// The check wants Size + 4096 <= Free. For example, 1000 + 4096 = 5096 passes and 5095 fails. A
// size of -1 is treated like 0 minus one byte, so 4095 passes. With INT64_MAX for both, adding the
// spare must not wrap around into a pass.
TEST_F(FileProductTest, DiskSpaceLeavesFourKilobytesSpare) {
  const std::wstring source = L"TFileProduct::EnoughDiskSpace";
  struct TCase {
    int64_t Size;
    int64_t Free;
    bool Enough;
  };
  const TCase cases[] = {
      {1000, 5096, true}, {1000, 5095, false},           {0, 4096, true}, {0, 4095, false},
      {-1, 4095, true},  // a size that could not be read
      {0, 0, false},      {INT64_MAX, INT64_MAX, false},
  };
  for (const auto& test : cases) {
    Lines.clear();
    // Arguments are drive, file name, file size, then free and total space, so no disk is read
    // here.
    EXPECT_EQ(TFileProduct::EnoughDiskSpace(L"C:", L"C:\\x.exe", test.Size, {test.Free, 123456}), test.Enough)
        << test.Size << " " << test.Free;
    // A pass logs nothing; a failure logs the six lines below in that order, with the size and
    // free space printed as given.
    if (test.Enough) {
      EXPECT_TRUE(Lines.empty());
      continue;
    }
    const std::vector<std::wstring> expected = {
        L"Not enough space",
        L"BackupsDrive = C:",
        L"FileName = C:\\x.exe",
        L"FileSize = " + std::to_wstring(test.Size),
        L"FreeAvail:  " + std::to_wstring(test.Free),
        L"TotalSpace: 123456",
    };
    EXPECT_EQ(Logged(source), expected);
  }

  Lines.clear();
  const std::wstring file = Files.WriteFile(L"small.bin", "x");
  // Without a size or space, this overload reads them for a real file on its own drive, and one
  // byte is enough.
  EXPECT_TRUE(TFileProduct::EnoughDiskSpace(DrivePart(file), file));
  EXPECT_TRUE(Lines.empty());
  // An unreachable share makes GetDiskFreeSpaceEx fail; that is logged as the error and the drive,
  // and the check fails.
  EXPECT_FALSE(TFileProduct::EnoughDiskSpace(L"\\\\nowhere.invalid\\share", file));
  const auto logged = Logged(source);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].rfind(L"GetDiskFreeSpaceEx failed. Error #", 0), 0u) << Shown(logged[0]);
  EXPECT_EQ(logged[1], L"BackupsDrive = \\\\nowhere.invalid\\share");
}

TEST(FileProductDriveTest, DrivePart) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Program Files\\x.exe", L"C:"},
      {L"d:\\", L"d:"},
      {L"\\\\server\\share\\folder\\x.exe", L"\\\\server\\share"},
      {L"\\\\server\\share", L"\\\\server\\share"},
      {L"\\\\server\\", L""},
      {L"\\\\?\\C:\\x.exe", L""},
      {L"\\\\.\\pipe\\x", L""},
      {L"folder\\x.exe", L""},
      {L"\\x.exe", L""},
      {L"", L""},
  };
  for (const auto& [path, drive] : cases) EXPECT_EQ(DrivePart(path), drive) << Shown(path);
}

// A file held open without delete sharing cannot be moved now: it stays in
// its place, and the move put off until Windows restarts is no repair yet.
TEST_F(FileProductTest, ALockedFileStaysAndIsNotRepaired) {
  // Read-only together with an open handle that lacks delete sharing blocks both the attribute
  // change and the move now.
  const std::wstring path = Files.WriteFile(L"locked.exe", "locked");
  ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Only read sharing is granted, so every open for delete, and every move, fails while this
  // handle lives.
  const TFileHandle lock(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);

  TFileProduct problem(path);
  const TRepairOutcome outcome = Repair(problem);
  EXPECT_FALSE(outcome);
  // The reason mentions the restart because the move is only scheduled, which is not counted as a
  // repair.
  EXPECT_NE(outcome.Why().find(L"restarts"), std::wstring::npos) << Shown(outcome.Why());
  EXPECT_EQ(Content(path), "locked");
  // The file itself is not copied into folder 0 either, so the store holds no copy of it.
  EXPECT_FALSE(Exists(Kept(L"0", L"locked.exe")));
  const auto logged = Logged(L"TFileProduct::Fix");
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0].rfind(L"MoveFile failed Error #", 0), 0u) << Shown(logged[0]);
}

// Each failed restore throws ERestoreError and leaves both the record and its copy; only the third
// try, with nothing in the way, succeeds.
TEST_F(FileProductTest, RestoreKeepsARecordItCannotPutBack) {
  const std::wstring path = Files.WriteFile(L"taken.exe", "backed up");
  TFileProduct problem(path);
  ASSERT_TRUE(Repair(problem));
  const std::wstring kept = Kept(L"0", L"taken.exe");

  // A new file in its place is the user's: neither it nor the copy is lost.
  Files.WriteFile(L"taken.exe", "new");
  {
    TBackupsManager manager(Store.Path());
    try {
      TFileProduct::RestoreRecord(manager, 0);
      ADD_FAILURE() << "restored over a file";
    } catch (const ERestoreError& error) {
      // The message names the path that is occupied, so the user can see which file blocks the
      // restore.
      EXPECT_NE(error.Message().find(path), std::wstring::npos) << Shown(error.Message());
    }
    // Saving after the throw keeps the record, since the failed restore removed nothing.
    manager.Save();
  }
  EXPECT_EQ(Content(path), "new");
  EXPECT_EQ(Content(kept), "backed up");
  ASSERT_TRUE(::DeleteFileW(path.c_str()));

  // A copy that cannot be moved now stays with its record.
  {
    // Read sharing only: the copy can be read but not moved while this handle is open.
    const TFileHandle lock(
        ::CreateFileW(kept.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    TBackupsManager manager(Store.Path());
    EXPECT_THROW(TFileProduct::RestoreRecord(manager, 0), ERestoreError);
    manager.Save();
    EXPECT_EQ(manager.Sections().size(), 1u);
    // Exactly one RestoreRecord line is logged, the failed move with its error number.
    ASSERT_EQ(Logged(L"TFileProduct::RestoreRecord").size(), 1u);
    EXPECT_EQ(Logged(L"TFileProduct::RestoreRecord")[0].rfind(L"MoveFile failed. Error #", 0), 0u);
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(Content(kept), "backed up");

  // With the lock released, the same record now restores and its copy moves back.
  TBackupsManager manager(Store.Path());
  TFileProduct::RestoreRecord(manager, 0);
  manager.Save();
  EXPECT_EQ(Content(path), "backed up");
}

// A restore killed after its move leaves the file back and the record
// unmarked; a repair killed after its record, the file in place and no
// copy. Either way the file is as the record holds it: that is the restore.
TEST_F(FileProductTest, AFileThatIsBackAsItsRecordHoldsItIsRestoredWithoutItsCopy) {
  // Store persists across both passes, but each pass's restore removes its record, so each pass
  // starts with exactly one section.
  for (const bool copyMovedBack : {true, false}) {
    SCOPED_TRACE(copyMovedBack ? "restore killed after the move" : "repair killed before the move");
    const std::wstring path = Files.WriteFile(L"back.exe", "as it went");
    TFileProduct problem(path);
    {
      TBackupsManager manager(Store.Path());
      // The whole repair runs, then the copy is moved back by hand, as if a restore had stopped
      // before removing the record.
      if (copyMovedBack) {
        ASSERT_TRUE(RepairWithBackup(problem, manager));
        const std::wstring code = manager.Sections().back();
        ASSERT_TRUE(::MoveFileW(Kept(code, L"back.exe").c_str(), path.c_str()));
      } else {
        // Only the record is saved; the file never moves, as if the repair had stopped before its
        // move.
        ASSERT_TRUE(problem.SaveBackup(manager));
        manager.Save();
      }
    }
    TBackupsManager manager(Store.Path());
    ASSERT_EQ(manager.Sections().size(), 1u);
    // RestoreRecords takes section names and returns one outcome for each.
    const auto outcomes = RestoreRecords(manager, {manager.Sections()[0]});
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_TRUE(outcomes[0].Restored()) << Shown(outcomes[0].Result.Why());
    EXPECT_TRUE(TBackupsManager(Store.Path(), TStoreAccess::Read).Sections().empty());
    EXPECT_EQ(Content(path), "as it went");
    // The file is deleted so the next pass writes it again from scratch.
    ASSERT_TRUE(::DeleteFileW(path.c_str()));
  }
}

// The store on another volume (a memory file system of the host, seen
// through Wine's drive of the host's root): no rename reaches it, so the
// file goes as a copy that is compared before the file is deleted.
TEST_F(FileProductTest, AcrossVolumesTheCopyIsProvenBeforeTheFileGoes) {
  // If this folder cannot be created, the test is skipped rather than failed.
  const std::wstring other = L"Z:\\dev\\shm\\pathmender-" + UniqueTestName() + L"\\";
  if (!::CreateDirectoryW(other.c_str(), nullptr)) GTEST_SKIP() << "no folder on another volume here";
  // The folder tree is deleted when this scope ends, including when an ASSERT or a skip returns
  // early.
  struct TRemove {
    std::wstring Folder;
    ~TRemove() { DeleteFolderTree(Folder); }
  } remove{other};
  const std::wstring probe = Files.WriteFile(L"probe", "p");
  // Without MOVEFILE_COPY_ALLOWED, a move across volumes fails with ERROR_NOT_SAME_DEVICE. Any
  // success, or any other error, means the folder does not show the case under test.
  if (::MoveFileExW(probe.c_str(), (other + L"probe").c_str(), 0) || ::GetLastError() != ERROR_NOT_SAME_DEVICE)
    GTEST_SKIP() << "the folder is on the same volume";

  // One byte differs far into 100000 bytes, so the comparison has to reach it.
  std::string content(100000, 'f');
  content[77777] = 'g';
  const std::wstring path = Files.WriteFile(L"content.exe", content);
  TFileProduct problem(path);
  {
    // Each manager is scoped, so it is gone before the checks or the next manager reads the store.
    TBackupsManager manager(other);
    const TRepairOutcome outcome = RepairWithBackup(problem, manager);
    ASSERT_TRUE(outcome) << Shown(outcome.Why());
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_TRUE(Content(other + L"backuped\\0\\content.exe") == content);
  {
    TBackupsManager manager(other);
    TFileProduct::RestoreRecord(manager, 0);
    manager.Save();
  }
  EXPECT_TRUE(Content(path) == content);
  EXPECT_FALSE(Exists(other + L"backuped\\0"));

  // Readable but not deletable: the proven copy stays, the file goes when Windows restarts.
  const TFileHandle lock(
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock);
  TFileProduct locked(path);
  TBackupsManager manager(other);
  // The second repair goes to folder "1" while the file stays locked. The copy is written and
  // proven, but the delete can only be scheduled.
  const TRepairOutcome outcome = RepairWithBackup(locked, manager);
  EXPECT_FALSE(outcome);
  EXPECT_NE(outcome.Why().find(L"restarts"), std::wstring::npos) << Shown(outcome.Why());
  EXPECT_TRUE(Content(path) == content);
  EXPECT_TRUE(Content(other + L"backuped\\1\\content.exe") == content);
}

// Records are read from a file anyone can edit: each of these is refused,
// and nothing is written anywhere.
// The record keeps the size and SHA-256 of the file that went: a copy cut
// short, edited or swapped is never put back, and the record stays.
TEST_F(FileProductTest, ACopyThatIsNotWhatWentIsNotPutBack) {
  // The record holds a size of 100000 and a hash of this content, which each swapped copy is
  // checked against.
  std::string content(100000, 'f');
  content[77777] = 'g';
  struct TCase {
    const char* Name;
    std::string Copy;
    const wchar_t* Reason;
  };
  std::string edited = content;
  edited[5] = 'e';
  // Cut short, the copy's size differs. Edited, the size matches but the hash differs. "another
  // file" is 12 bytes.
  const TCase cases[] = {
      {"cut short", content.substr(0, 40960), L"holds 40960 bytes, not the 100000"},
      {"edited", edited, L"SHA-256 differs"},
      {"another file", "another file", L"holds 12 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh store for each case gives each record index 0 and folder "0".
    TTempFolder store;
    const std::wstring path = Files.WriteFile(L"content.exe", content);
    TFileProduct problem(path);
    {
      TBackupsManager manager(store.Path());
      const TRepairOutcome outcome = RepairWithBackup(problem, manager);
      ASSERT_TRUE(outcome) << Shown(outcome.Why());
    }
    // The copy in the record's folder is overwritten after the repair, as a hand edit would do.
    store.WriteFile(L"backuped\\0\\content.exe", c.Copy);
    TBackupsManager manager(store.Path());
    try {
      TFileProduct::RestoreRecord(manager, 0);
      ADD_FAILURE() << "restored";
    } catch (const ERestoreError& error) {
      EXPECT_NE(error.Message().find(c.Reason), std::wstring::npos) << Shown(error.Message());
    }
    // The file is not recreated, and the record stays for a later try.
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(manager.Sections().size(), 1u);
  }
}

// Every record below fails at restore for its one fault. An index past the last record fails too,
// and no record is removed.
TEST_F(FileProductTest, UnsoundRecordsAreRefused) {
  struct TCase {
    const char* Why;
    std::wstring Type;
    std::wstring Path;
    bool OwnFolder;
    bool CopyThere;
  };
  const std::wstring good = Files.Path() + L"back.exe";
  const TCase cases[] = {
      {"another type", L"TRegKeyProduct", good, true, true},
      {"no path", L"TFileProduct", L"", true, true},
      {"a relative path", L"TFileProduct", L"back.exe", true, true},
      {"a folder", L"TFileProduct", Files.Path(), true, true},
      {"a step up", L"TFileProduct", Files.Path() + L"..\\back.exe", true, true},
      {"a stream", L"TFileProduct", Files.Path() + L"host.txt:back.exe", true, true},
      {"a device path", L"TFileProduct", L"\\\\?\\" + good, true, true},
      {"a folder not its own", L"TFileProduct", good, false, true},
      {"no copy", L"TFileProduct", good, true, false},
  };
  {
    TBackupsManager manager(Store.Path());
    for (const auto& test : cases) {
      // Each record is added to the same manager, so each takes the next code and folder.
      manager.AddRecord(test.Type, L"File");
      // The folder and code of the record just added are returned together.
      const auto [folder, code] = manager.GetRecordFolder();
      manager.SetRecordExactString(L"FilePath", test.Path);
      // A false OwnFolder points the record at folder "0", which belongs to the first record.
      manager.SetRecordString(L"BackupFolder", test.OwnFolder ? code : L"0");
      if (test.CopyThere) {
        // The copy's name is what follows the last backslash or colon, so the stream case gives
        // "back.exe". A path ending in a backslash gives "", which is replaced by "x", so every
        // case but "no copy" has a file in its folder.
        const size_t slash = test.Path.find_last_of(L"\\:");
        const std::wstring name = slash == std::wstring::npos ? test.Path : test.Path.substr(slash + 1);
        Files.WriteFile(L"copy", "copy");
        ::CopyFileW((Files.Path() + L"copy").c_str(), (folder + (name.empty() ? L"x" : name)).c_str(), FALSE);
      }
    }
    manager.Save();
  }
  TBackupsManager manager(Store.Path());
  // No record here may throw anything but ERestoreError.
  for (int32_t index = 0; index < static_cast<int32_t>(std::size(cases)); ++index)
    EXPECT_THROW(TFileProduct::RestoreRecord(manager, index), ERestoreError) << cases[index].Why;
  EXPECT_THROW(TFileProduct::RestoreRecord(manager, static_cast<int32_t>(std::size(cases))), ERestoreError);
  // All the refused restores left every record in place.
  EXPECT_EQ(manager.Sections().size(), std::size(cases));
  EXPECT_FALSE(Exists(good));
  EXPECT_FALSE(Exists(Files.Path() + L"host.txt"));
  // The parent of Files: searching back from size - 2 skips the trailing backslash, so "C:\T\abc\"
  // gives "C:\T\".
  const std::wstring parent = Files.Path().substr(0, Files.Path().find_last_of(L'\\', Files.Path().size() - 2) + 1);
  EXPECT_FALSE(Exists(parent + L"back.exe"));
}

}  // namespace

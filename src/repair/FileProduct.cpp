#include "FileProduct.h"

#include "ProcsUtils.h"
#include "common/FileIO.h"
#include "common/Names.h"
#include "common/Paths.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"
#include "core/LanguageManager.h"
#include "core/Logger.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

const wchar_t* const RecordType = L"TFileProduct";
// What the backup volume keeps free beside the copy.
constexpr int64_t SpareBytes = 4096;

std::wstring NamePart(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

int64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool SameContent(const std::wstring& a, const std::wstring& b) {
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const TFileHandle first(::CreateFileW(a.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
  const TFileHandle second(::CreateFileW(b.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
  LARGE_INTEGER firstSize = {}, secondSize = {};
  if (!first || !second || !::GetFileSizeEx(first.Get(), &firstSize) || !::GetFileSizeEx(second.Get(), &secondSize) ||
      firstSize.QuadPart != secondSize.QuadPart)
    return false;
  std::vector<char> firstBlock(1 << 16), secondBlock(1 << 16);
  for (;;) {
    DWORD firstRead = 0, secondRead = 0;
    if (!::ReadFile(first.Get(), firstBlock.data(), static_cast<DWORD>(firstBlock.size()), &firstRead, nullptr) ||
        !::ReadFile(second.Get(), secondBlock.data(), static_cast<DWORD>(secondBlock.size()), &secondRead, nullptr) ||
        firstRead != secondRead)
      return false;
    if (firstRead == 0) return true;
    if (!std::equal(firstBlock.begin(), firstBlock.begin() + firstRead, secondBlock.begin())) return false;
  }
}

enum class TMoveResult {
  Moved,
  // Nothing changed; `crossVolume` tells whether a rename was possible at all.
  NotMoved,
  // Across volumes: the target is a proven copy, but the source could not be deleted.
  SourceKept,
};

struct TMove {
  TMoveResult Result = TMoveResult::NotMoved;
  bool CrossVolume = false;
  // Why not moved, in words: the system's, or that the copy differs.
  std::wstring Why;
};

std::optional<std::wstring> VolumePath(const std::wstring& path) {
  std::wstring volume(path.size() + MAX_PATH, L'\0');
  if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return std::nullopt;
  volume.resize(volume.find(L'\0'));
  return volume;
}

// False also when it cannot be told.
bool SameVolume(const std::wstring& a, const std::wstring& b) {
  const auto first = VolumePath(a), second = VolumePath(b);
  return first && second && SameName(*first, *second);
}

// Moves a file to a name that must be free. On one volume a rename, which
// cannot lose a byte; across volumes the system's own copy-and-delete
// proves nothing, so the copy is compared with the file before it goes.
TMove MoveProven(const std::wstring& source, const std::wstring& target) {
  if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) return {TMoveResult::Moved, false, {}};
  const DWORD renameError = ::GetLastError();
  TMove move{TMoveResult::NotMoved, false, SystemErrorText(renameError)};
  // A file in use is refused before the volumes are compared, so the error alone does not tell.
  move.CrossVolume =
      renameError == ERROR_NOT_SAME_DEVICE || !SameVolume(source, target.substr(0, target.find_last_of(L'\\') + 1));
  if (!move.CrossVolume) return move;
  if (!::CopyFileW(source.c_str(), target.c_str(), TRUE)) {
    move.Why = LastErrorText();
    // A copy cut short (a full disk) is no copy; the target was not there before.
    ::DeleteFileW(target.c_str());
    return move;
  }
  if (!SameContent(source, target)) {
    ::DeleteFileW(target.c_str());
    move.Why = L"its copy does not read back as the file";
    return move;
  }
  if (::DeleteFileW(source.c_str())) {
    move.Result = TMoveResult::Moved;
    return move;
  }
  move.Why = LastErrorText();
  move.Result = TMoveResult::SourceKept;
  return move;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// A name the file system keeps as written: no reserved character, no
// control character, no trailing dot or blank (Windows would drop them and
// use another name, and "." and ".." lead elsewhere).
bool IsPlainName(std::wstring_view name) {
  if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
  for (const wchar_t c : name)
    if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) return false;
  return true;
}

// Splits a record's path into its folder (with the trailing backslash) and
// file name, when it is a full path of plain names on a drive or share.
std::optional<std::pair<std::wstring, std::wstring>> SplitRecordPath(const std::wstring& path) {
  const std::wstring drive = DrivePart(path);
  if (drive.empty() || path.size() <= drive.size() || path[drive.size()] != L'\\') return std::nullopt;
  if (drive.size() > 2) {
    const std::wstring share = drive.substr(2);
    const size_t slash = share.find(L'\\');
    if (!IsPlainName(share.substr(0, slash)) || !IsPlainName(share.substr(slash + 1))) return std::nullopt;
  }
  size_t start = drive.size() + 1;
  for (;;) {
    const size_t end = path.find(L'\\', start);
    if (!IsPlainName(std::wstring_view(path).substr(start, end == std::wstring::npos ? end : end - start)))
      return std::nullopt;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  const size_t last = path.find_last_of(L'\\');
  return std::make_pair(path.substr(0, last + 1), path.substr(last + 1));
}

// Creates the folder with every missing parent; 0 or the reason it cannot.
DWORD CreateFolderPath(const std::wstring& folder) {
  const size_t rootEnd = DrivePart(folder).size() + 1;
  for (size_t end = folder.find(L'\\', rootEnd); end != std::wstring::npos; end = folder.find(L'\\', end + 1)) {
    const std::wstring part = folder.substr(0, end);
    if (::CreateDirectoryW(part.c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(part.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return error;
  }
  return 0;
}

}  // namespace

std::wstring DrivePart(const std::wstring& path) {
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == L':') return path.substr(0, 2);
  // \\?\ and \\.\ name devices, not servers.
  if (path.size() < 5 || path.compare(0, 2, L"\\\\") != 0 || path[2] == L'?' || path[2] == L'.') return {};
  const size_t server = path.find(L'\\', 2);
  if (server == std::wstring::npos || server == 2 || server + 1 == path.size()) return {};
  const size_t share = path.find(L'\\', server + 1);
  return share == server + 1 ? std::wstring() : path.substr(0, share);
}

TFileProduct::TFileProduct(std::wstring fileName) : FileName(std::move(fileName)) {}

std::wstring TFileProduct::GetDescription() const { return LangManager().Text(TTextId::File) + L" " + FileName; }

std::wstring TFileProduct::GetReason() const { return LangManager().Text(TTextId::MalwareFileReason); }

TFindingFields TFileProduct::Fields() const {
  return {"file", "path", nullptr, FileName, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

TExpected<void> TFileProduct::Failed(std::wstring reason) { return EUserError(std::move(reason)); }

TExpected<void> TFileProduct::Untouched(std::wstring reason) {
  FLeftAsItWas = true;
  return Failed(std::move(reason));
}

bool TFileProduct::SaveBackup(TBackupsManager& manager) {
  FBackupPath.clear();
  if (!IsFile(FileName)) return false;
  manager.AddRecord(RecordType, GetDescription());
  const auto [path, code] = manager.GetRecordFolder();
  manager.SetRecordExactString(L"FilePath", FileName);
  manager.SetRecordString(L"BackupFolder", code);
  // The file as it is now is what its copy in the folder must hold, and how it comes back.
  manager.SetRecordDigest(L"Data", DigestOfFile(FileName));
  const DWORD attributes = ::GetFileAttributesW(FileName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) manager.SetRecordInteger(L"Attributes", static_cast<int32_t>(attributes));
  FBackupPath = path;
  return true;
}

TExpected<void> TFileProduct::Fix(TAccessListJournal&) {
  FLeftAsItWas = false;
  const DWORD attributes = ::GetFileAttributesW(FileName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return Untouched(L"it cannot be looked at: " + SystemErrorText(error));
    // Gone already, which is what the repair is for.
    WriteLog(L"DeleteFile failed " + SystemErrorText(error));
    return {};
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Untouched(L"it is a folder, not a file; it stays where it is");
  if (FBackupPath.empty()) return Failed(L"no backup of it was made, so it stays where it is");
  // A move put off until a restart would fail then, unseen.
  if (!IsFolder(FBackupPath))
    return Untouched(L"its backup folder " + FBackupPath + L" is gone, so it stays where it is");
  const std::wstring target = FBackupPath + NamePart(FileName);
  if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES)
    return Failed(L"its backup folder already holds " + target + L", so it stays where it is");
  if (!EnoughDiskSpace(DrivePart(FBackupPath), FileName))
    return Untouched(L"the drive of the backup store has no room for a copy of it, so it stays where it is");

  const bool processesEnded = KillProcesses(GetProcsFromFile(FileName));
  const std::wstring stillRunning = processesEnded ? L"" : L"; a program running from it could not be ended";
  // Read-only, hidden and system would stop the delete of a copy's source.
  if (!::SetFileAttributesW(FileName.c_str(), FILE_ATTRIBUTE_NORMAL))
    WriteLog(L"SetFileAttributes failed " + LastErrorText());
  const auto keepAttributes = [&] { ::SetFileAttributesW(FileName.c_str(), attributes); };

  const TMove move = MoveProven(FileName, target);
  if (move.Result == TMoveResult::Moved) return {};
  WriteLog(L"MoveFile failed " + move.Why);
  const std::wstring why = move.Why + stillRunning;
  if (move.Result == TMoveResult::NotMoved && move.CrossVolume) {
    keepAttributes();
    return Untouched(L"it cannot be copied into its backup folder: " + why);
  }
  // In use: the system can still do it while Windows restarts, before anything opens the file.
  const bool kept = move.Result == TMoveResult::SourceKept;
  if (::MoveFileExW(FileName.c_str(), kept ? nullptr : target.c_str(), MOVEFILE_DELAY_UNTIL_REBOOT))
    return Failed(kept ? L"it is in use; its backup copy is made, and it is removed when Windows restarts: " + why
                       : L"it is in use and moves into its backup folder when Windows restarts: " + why);
  WriteLog(L"MoveFileEx failed " + LastErrorText());
  const bool noCopyLeft = !kept || ::DeleteFileW(target.c_str());
  keepAttributes();
  const std::wstring reason = L"it cannot be moved into its backup folder: " + why;
  return noCopyLeft ? Untouched(reason) : Failed(reason);
}

bool TFileProduct::EnoughDiskSpace(const std::wstring& drive, const std::wstring& fileName) {
  const std::wstring root = WithTrailingBackslash(drive);
  ULARGE_INTEGER freeAvailable = {}, total = {};
  if (!::GetDiskFreeSpaceExW(root.c_str(), &freeAvailable, &total, nullptr)) {
    WriteLog(L"GetDiskFreeSpaceEx failed. " + LastErrorText());
    WriteLog(L"BackupsDrive = " + drive);
    return false;
  }
  const auto signedBytes = [](ULARGE_INTEGER bytes) {
    return static_cast<int64_t>(std::min<ULONGLONG>(bytes.QuadPart, INT64_MAX));
  };
  return EnoughDiskSpace(drive, fileName, FileSize(fileName), {signedBytes(freeAvailable), signedBytes(total)});
}

bool TFileProduct::EnoughDiskSpace(const std::wstring& drive, const std::wstring& fileName, int64_t fileSize,
                                   const TDiskSpace& space) {
  // Free - size >= spare, written so that no term can overflow (free space is never negative).
  if (space.FreeAvailable >= 0 && fileSize <= space.FreeAvailable - SpareBytes) return true;
  WriteLog(L"Not enough space");
  WriteLog(L"BackupsDrive = " + drive);
  WriteLog(L"FileName = " + fileName);
  WriteLog(L"FileSize = " + std::to_wstring(fileSize));
  WriteLog(L"FreeAvail:  " + std::to_wstring(space.FreeAvailable));
  WriteLog(L"TotalSpace: " + std::to_wstring(space.Total));
  return false;
}

void TFileProduct::RestoreRecord(TBackupsManager& manager, int32_t index, bool replace) {
  const auto refuse = [&](const std::wstring& why) { throw RestoreRefusal(manager, index, why); };
  RunRecordRestore(manager, index, [&] {
    if (manager.ReadRecordString(index, L"Type") != RecordType) refuse(L"it was not written by a file repair");
    const std::wstring path = manager.ReadRecordExactString(index, L"FilePath");
    const auto parts = SplitRecordPath(path);
    if (!parts) refuse(L"it names no full file path");
    // Back as the record holds it (a restore killed after its move, a repair
    // killed before its move): that is the restore, with or without the copy.
    if (manager.HasRecordKey(index, L"DataSha256") && IsFile(path) &&
        !manager.RecordFileDifference(index, L"Data", path)) {
      manager.RemoveRecord(index);
      return;
    }
    const auto folder = manager.ExistingRecordFolder(index);
    if (!folder) refuse(L"its folder in backuped\\ is missing or is not its own");
    const std::wstring kept = *folder + parts->second;
    if (!IsFile(kept)) refuse(L"the copy of " + path + L" is not in its folder " + *folder);
    // A link in its place would be moved, or followed, instead of the copy.
    if (::GetFileAttributesW(kept.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) refuse(kept + L" is a link, not the copy");
    RequireRecordedFile(manager, index, L"Data", kept);
    // Whatever is there now may be the user's own; the copy waits until it is moved aside.
    if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      if (!replace) throw ExistsAgainRefusal(manager, index, path);
      TFileProduct current(path);
      const TRepairOutcome outcome = RepairWithBackup(current, manager);
      if (!outcome) refuse(L"what is there now could not be saved aside: " + outcome.Why());
    }
    if (const DWORD error = CreateFolderPath(parts->first))
      refuse(L"the folder " + parts->first + L" cannot be made: " + SystemErrorText(error));
    const TMove move = MoveProven(kept, path);
    if (move.Result == TMoveResult::NotMoved) {
      WriteLog(L"MoveFile failed. " + move.Why);
      refuse(L"it cannot be moved back to " + path + L": " + move.Why);
    }
    // Hidden, system and read-only went with the repair, which had to clear them to move it.
    if (manager.HasRecordKey(index, L"Attributes") &&
        !::SetFileAttributesW(path.c_str(),
                              static_cast<DWORD>(manager.ReadRecordInteger(index, L"Attributes")) &
                                  (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)))
      WriteLog(L"SetFileAttributes failed " + LastErrorText());
    manager.RemoveRecord(index);
  });
}

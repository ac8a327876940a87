#include "KeyTreeBackup.h"

#include "HiveFiles.h"
#include "KeyAccessList.h"
#include "KeyExtraFile.h"
#include "ScanProduct.h"
#include "common/Digest.h"
#include "common/FileIO.h"
#include "common/ScopeExit.h"

#include <map>
#include <optional>

namespace {

constexpr wchar_t HiveFileName[] = L"backuped_key.dat";
constexpr wchar_t ExtraFileName[] = L"backuped_key_extra.dat";

}  // namespace

TKeyTreeRemoval::TKeyTreeRemoval(TKeyName key) : FFinding(key), FActing(std::move(key)) {}

void TKeyTreeRemoval::Read(TTreeOpenings* openings) {
  FActing = RegistryLinkTarget(FFinding.Root, FFinding.Path, FFinding.View).value_or(FFinding);
  FTree = ReadKeyTree(FActing.Root, FActing.Path, FActing.View, openings);
  FOpenRefusing = openings != nullptr;
}

TExpected<void> TKeyTreeRemoval::SaveInto(const std::wstring& folder, TBackupsManager& manager) {
  const std::wstring hive = folder + HiveFileName;
  if (const auto saved = SaveKeyHive(FActing.Root, FActing.Path, hive, FActing.View); !saved)
    return EUserError(L"it cannot be saved as a hive file: " + saved.Why());
  TKeyTree inHive;
  try {
    inHive = ReadHiveFile(hive);
  } catch (const EPathmenderError& error) {
    return EUserError(L"its saved hive file does not load: " + error.Message());
  }
  if (const auto difference = MarkWhatTheHiveLacks(FTree, inHive))
    return EUserError(L"its saved hive file does not hold it: " + *difference);
  const std::wstring extra = folder + ExtraFileName;
  const std::string bytes = EncodeKeyExtra(FTree);
  WriteNewFile(extra, bytes);
  if (ReadOwnFile(extra) != bytes) return EUserError(L"its backup file does not read back as written");
  manager.SetRecordDigest(L"Hive", DigestOfFile(hive));
  manager.SetRecordDigest(L"Extra", DigestOfBytes(bytes, extra));
  return {};
}

void TKeyTreeRemoval::RequireSavedFiles(const TBackupsManager& manager, int32_t index, const std::wstring& folder) {
  // The hive is loaded by the system, which follows a link: it must be the file the backup wrote.
  const std::wstring hive = folder + HiveFileName;
  const TFileHandle file(::CreateFileW(hive.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file) RequireOwnFile(file.Get(), hive);
  RequireRecordedFile(manager, index, L"Hive", hive);
  RequireRecordedFile(manager, index, L"Extra", folder + ExtraFileName);
}

TDeletion TKeyTreeRemoval::Delete(TAccessListJournal& journal) const {
  if (RegistryKeyGone(FActing.Root, FActing.Path, FActing.View)) return TDeleteResult::AlreadyGone;
  // Every key first, before anything is deleted: deleting a subkey changes
  // its parent's time. A key whose time moved since its backup (a value
  // written, a subkey made) must stay.
  for (const auto& part : FTree) {
    const std::wstring path = TreeKeyPath(FActing.Path, part.Path);
    TTreeOpenings openings(journal);
    std::vector<BYTE> ownList;
    LSTATUS status = ERROR_SUCCESS;
    const auto opened = OpenKeyOfTree({FActing.Root, path, FActing.View}, QueryAccess,
                                      FOpenRefusing ? &openings : nullptr, ownList, status);
    const auto written = opened ? opened->LastWriteTime() : std::nullopt;
    if (!written || ::CompareFileTime(&*written, &part.LastWrite) != 0)
      return EUserError(L"it changed since its backup (" + path + L")");
  }
  bool deletedAny = false;
  // Children before their parents: the tree is listed parents first.
  for (auto part = FTree.rbegin(); part != FTree.rend(); ++part) {
    const std::wstring path = TreeKeyPath(FActing.Path, part->Path);
    LSTATUS status = DeleteLeafKeyInPlace(FActing.Root, path, FActing.View);
    if (status == ERROR_ACCESS_DENIED) {
      const TKeyOpenedToEveryone opening(journal, FActing.Root, path, FActing.View);
      if (opening.Opened()) status = DeleteLeafKeyInPlace(FActing.Root, path, FActing.View);
    }
    if (status == ERROR_FILE_NOT_FOUND) continue;
    if (status != ERROR_SUCCESS) {
      const std::wstring why = FullKeyName(FActing.Root, path) + L": " + SystemErrorText(status);
      if (deletedAny) return EPartlyDeleted(why, status);
      return EUserError(why, status);
    }
    deletedAny = true;
  }
  return TDeleteResult::Deleted;
}

void TKeyTreeRemoval::Restore(const TKeyName& key, const std::wstring& folder, bool exact,
                              TAccessListJournal* openRefusing) {
  const std::wstring shown = FullKeyName(key.Root, key.Path);
  const std::wstring hive = folder + HiveFileName;
  // Everything is read and checked before anything is written.
  TKeyTree expected = ReadHiveFile(hive);
  TKeyTree extra;
  if (exact) {
    const auto bytes = ReadOwnFile(folder + ExtraFileName);
    if (!bytes) throw EUserError(L"the backup file " + folder + ExtraFileName + L" is missing");
    extra = DecodeKeyExtra(*bytes);
    for (const auto& part : extra)
      if (part.Volatile) expected.push_back(part);
  }
  // Access lists are compared only where the record kept them: a loaded hive's are the mount's own.
  std::map<std::wstring, const std::vector<BYTE>*> kept;
  for (const auto& part : extra) kept.emplace(part.Path, &part.AccessList);
  for (auto& part : expected) {
    const auto found = kept.find(part.Path);
    part.AccessList = found == kept.end() ? std::vector<BYTE>() : *found->second;
  }
  // A key that refuses to be opened is there all the same, and is not this restore's to take away.
  const bool existed = !RegistryKeyGone(key.Root, key.Path, key.View);
  // Keys that refuse the read are opened to everyone for as long as it takes.
  const auto readTree = [&] {
    std::optional<TTreeOpenings> openings;
    if (openRefusing) openings.emplace(*openRefusing);
    return ReadKeyTree(key.Root, key.Path, key.View, openings ? &*openings : nullptr);
  };
  if (existed) {
    // What is there again is added to, never overwritten.
    const TKeyTree now = readTree();
    if (const auto conflict = FindConflict(now, expected)) throw EExistsAgain(shown + L": " + *conflict);
  }
  // A key this restore made and could not fill is taken away again; its record still holds everything.
  TScopeExit takeAway([&] {
    if (!existed) RegistryDeleteKey(key.Root, key.Path, key.View);
  });
  WriteKeyTree(key.Root, key.Path, key.View, expected);
  RestoreKeyAccessLists(key.Root, key.Path, key.View, extra);
  if (const auto missing = FindMissingPart(expected, readTree(), exact))
    throw EUserError(shown + L" does not read back as saved: " + *missing);
  takeAway.Dismiss();
}

#pragma once
// A key tree removed by a repair: its record's hive file and extra file,
// the deletion and the way back.
#include "BackupsManagerUnit.h"
#include "Deletion.h"
#include "KeyTree.h"
#include "common/Expected.h"

#include <cstdint>
#include <string>

// A key tree a repair removes: read whole, saved into a record's folder as a
// hive file and an extra file and proven, deleted children first, each key
// only while it is as it was read, and put back from that folder and proven.
// The record itself is the caller's.
class TKeyTreeRemoval {
public:
  explicit TKeyTreeRemoval(TKeyName key);

  // Reads the tree. A key that is a registry link stands for the key it
  // leads to. Raises ERegistryError when the tree cannot be read whole, and
  // EUserError for a link it does not follow. With
  // openings (see ReadKeyTree), the deletion later opens keys that refuse
  // it the same way, each for a moment.
  void Read(TTreeOpenings* openings = nullptr);
  // The key Read found: the one to record, delete and restore.
  const TKeyName& Acting() const noexcept { return FActing; }
  // Saves the hive file and the extra file into the newest record's folder,
  // while Read's openings are kept, proves that together they hold the tree
  // and keeps their digests in the record; else fails with why not, in
  // words. Raises EWin32Error when a file cannot be written or read.
  TExpected<void> SaveInto(const std::wstring& folder, TBackupsManager& manager);
  // Raises the restore's refusal when a file in the record's folder is not
  // what its digest says.
  static void RequireSavedFiles(const TBackupsManager& manager, int32_t index, const std::wstring& folder);

  // Deletes what Read found, or says what stopped it; a key that refuses it
  // is opened to everyone for a moment, its list in the journal.
  TDeletion Delete(TAccessListJournal& journal) const;

  // Puts a tree back into the key from a record's folder and reads it back;
  // `exact`: the record has an extra file; with `openRefusing`, the
  // read-back opens keys that refuse it, as Read does, in that journal. A key that is there again is
  // added to; one holding a value the record holds otherwise raises
  // EExistsAgain. Raises on any other failure; a key this made and could
  // not fill is taken away again.
  static void Restore(const TKeyName& key, const std::wstring& folder, bool exact, TAccessListJournal* openRefusing);

private:
  TKeyName FFinding;
  TKeyName FActing;
  TKeyTree FTree;
  bool FOpenRefusing = false;
};

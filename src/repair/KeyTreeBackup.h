#pragma once
// A registry key with everything below it, read whole, so that a backup can
// be proven to hold all of it before the key is deleted, and a restore can be
// proven to have put all of it back.
//
// The hive file the system saves leaves out volatile keys, and not every
// system keeps access lists in it; the extra file of a key record holds
// what the hive lacks: every key's access list, and the full content of
// every key the hive left out.
#include "BackupsManagerUnit.h"
#include "KeyOpening.h"
#include "registry/Registryx86x64.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TTreeKey {
  // Below the top key, '\'-separated; empty for the top key itself.
  std::wstring Path;
  // In the order the registry lists them.
  std::vector<std::pair<std::wstring, TRegistryValue>> Values;
  // Self-relative descriptor holding the DACL.
  std::vector<BYTE> AccessList;
  // The class name it was made with; only a key's making can set it.
  std::wstring Class;
  FILETIME LastWrite = {};
  // Left out of the hive file; its content lives in the extra file.
  bool Volatile = false;
};

// Parents before their children.
using TKeyTree = std::vector<TTreeKey>;

// A key by its root, path and view.
struct TKeyName {
  TRootKey Root;
  std::wstring Path;
  TRegistryView View;
};

// The key that root\key leads to when it is a registry link itself; empty
// when it is none. Raises EUserError for a link that leads out of
// HKEY_LOCAL_MACHINE and HKEY_USERS.
std::optional<TKeyName> RegistryLinkTarget(TRootKey root, const std::wstring& key, TRegistryView view);

// Whether root\key is gone. A key that refuses to be opened is still there.
bool RegistryKeyGone(TRootKey root, const std::wstring& key, TRegistryView view);

// The full path of a tree key below `key`.
std::wstring TreeKeyPath(const std::wstring& key, const std::wstring& relative);

// Keys opened to everyone for a read; each gets its own list back when its
// entry goes.
using TTreeOpenings = std::vector<std::unique_ptr<TKeyOpenedToEveryone>>;

// Reads the key and everything below it. Raises ERegistryError naming the
// first key, value or access list that cannot be read, with the system's
// reason, or EUserError naming the first registry link: a backup must hold everything or
// nothing, and a link's target is no part of the tree. With `openings`, a
// key that refuses reading is opened to everyone first, once it is proven to
// be the key itself and not a link to another, and the tree records its own
// list; it stays open for as long as the caller keeps the openings.
TKeyTree ReadKeyTree(TRootKey root, const std::wstring& key, TRegistryView view, TTreeOpenings* openings = nullptr);

// What a saved hive file holds, through a temporary mount. Raises
// ERegistryError when the file does not load.
TKeyTree ReadHiveFile(const std::wstring& file);

// Compares the live tree with what its hive file holds: keys the hive left
// out are marked Volatile (with their subtrees). Returns an empty text when
// the hive and the marked keys together hold the live tree exactly, else
// what differs.
std::wstring MarkWhatTheHiveLacks(TKeyTree& live, const TKeyTree& hive);

// Whether `actual` holds every key of `expected` with the same class and
// values (names, types and data); access lists are compared when
// `withAccessLists`. An empty text when it does, else the first difference.
std::wstring FindMissingPart(const TKeyTree& expected, const TKeyTree& actual, bool withAccessLists);

// The first value that both trees hold with other data, or key with another
// class, named; empty when putting `saved` over `live` would only add to it.
std::wstring FindConflict(const TKeyTree& live, const TKeyTree& saved);

// The extra file of a key record: little-endian, "PMKX", format 1, the key
// count, then per key its path, flags (1: volatile), access list, and for a
// volatile key its values (name, type, data); every text as a 32-bit count
// of UTF-16 units and the units, every byte block as a 32-bit size and the
// bytes.
std::string EncodeKeyExtra(const TKeyTree& tree);
// Raises std::runtime_error when the bytes are not such a file.
TKeyTree DecodeKeyExtra(std::string_view bytes);

// Makes the tree's keys below root\key, parents first, each with its class
// (the volatile ones volatile), and writes their values; keys that are there
// already keep their class. Raises ERegistryError on the first failure.
void WriteKeyTree(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& tree);

// Gives every key of the extra file its access list, children first (a list
// may deny what its children need). Raises ERegistryError on the first
// failure.
void RestoreKeyAccessLists(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& extra);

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
  // and keeps their digests in the record. Empty when they do, else why not.
  // Raises EWin32Error when a file cannot be written or read.
  std::wstring SaveInto(const std::wstring& folder, TBackupsManager& manager);
  // Raises the restore's refusal when a file in the record's folder is not
  // what its digest says.
  static void RequireSavedFiles(const TBackupsManager& manager, int32_t index, const std::wstring& folder);

  enum class TDeleted { All, AlreadyGone, Nothing, Partly };
  // Deletes what Read found; `why` says what stopped it.
  TDeleted Delete(std::wstring& why) const;

  // Puts a tree back into the key from a record's folder and reads it back;
  // `exact`: the record has an extra file; `openRefusing`: the read-back
  // opens keys that refuse it, as Read does. A key that is there again is
  // added to; one holding a value the record holds otherwise raises
  // EExistsAgain. Raises on any other failure; a key this made and could
  // not fill is taken away again.
  static void Restore(const TKeyName& key, const std::wstring& folder, bool exact, bool openRefusing);

private:
  TKeyName FFinding;
  TKeyName FActing;
  TKeyTree FTree;
  bool FOpenRefusing = false;
};

#pragma once
// A registry key with everything below it, read whole, so that a backup can
// be proven to hold all of it before the key is deleted, and a restore can be
// proven to have put all of it back.
//
// The hive file the system saves leaves out volatile keys, and not every
// system keeps access lists in it; the extra file of a key record holds
// what the hive lacks: every key's access list, and the full content of
// every key the hive left out.
#include "KeyOpening.h"
#include "registry/KeyInPlace.h"
#include "registry/Registryx86x64.h"

#include <memory>
#include <optional>
#include <string>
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

// Keys opened to everyone for a read, each in the journal; each gets its own
// list back when the openings go.
class TTreeOpenings {
public:
  explicit TTreeOpenings(TAccessListJournal& journal) : FJournal(journal) {}
  TAccessListJournal& Journal() const noexcept { return FJournal; }
  void Keep(std::unique_ptr<TKeyOpenedToEveryone> opening) { FOpenings.push_back(std::move(opening)); }

private:
  TAccessListJournal& FJournal;
  std::vector<std::unique_ptr<TKeyOpenedToEveryone>> FOpenings;
};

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
// out are marked Volatile (with their subtrees). Returns what differs; none
// when the hive and the marked keys together hold the live tree exactly.
std::optional<std::wstring> MarkWhatTheHiveLacks(TKeyTree& live, const TKeyTree& hive);

// Whether `actual` holds every key of `expected` with the same class and
// values (names, types and data); access lists are compared when
// `withAccessLists`. The first difference; none when it does.
std::optional<std::wstring> FindMissingPart(const TKeyTree& expected, const TKeyTree& actual, bool withAccessLists);

// The first value that both trees hold with other data, or key with another
// class, named; none when putting `saved` over `live` would only add to it.
std::optional<std::wstring> FindConflict(const TKeyTree& live, const TKeyTree& saved);

// Makes the tree's keys below root\key, parents first, each with its class
// (the volatile ones volatile), and writes their values; keys that are there
// already keep their class. Raises ERegistryError on the first failure.
void WriteKeyTree(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& tree);

// Gives every key of the extra file its access list, children first (a list
// may deny what its children need). Raises ERegistryError on the first
// failure.
void RestoreKeyAccessLists(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& extra);

// Opens the key with `access` as itself, never as what a link leads to; one
// that refuses it is opened to everyone first when openings are given (see
// ReadKeyTree), once it is proven to be the key itself. Empty, with the
// system's status, when it does not open.
std::optional<TRegistryKey> OpenKeyOfTree(const TKeyName& key, REGSAM access, TTreeOpenings* openings,
                                          std::vector<BYTE>& ownList, LSTATUS& status);

#pragma once
// A registry key with everything below it, read whole, so that a backup can
// be proven to hold all of it before the key is deleted, and a restore can be
// proven to have put all of it back.
//
// The hive file the system saves leaves out volatile keys, and not every
// system keeps access lists in it; the extra file of a key record holds
// what the hive lacks: every key's access list, and the full content of
// every key the hive left out.
#include "registry/Registryx86x64.h"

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
// when it is none. Raises ERegistryError for a link that leads out of
// HKEY_LOCAL_MACHINE and HKEY_USERS.
std::optional<TKeyName> RegistryLinkTarget(TRootKey root, const std::wstring& key, TRegistryView view);

// The full path of a tree key below `key`.
std::wstring TreeKeyPath(const std::wstring& key, const std::wstring& relative);

// Reads the key and everything below it. Raises ERegistryError naming the
// first key, value or access list that cannot be read, with the system's
// reason, or the first registry link: a backup must hold everything or
// nothing, and a link's target is no part of the tree.
TKeyTree ReadKeyTree(TRootKey root, const std::wstring& key, TRegistryView view);

// What a saved hive file holds, through a temporary mount. Raises
// ERegistryError when the file does not load.
TKeyTree ReadHiveFile(const std::wstring& file);

// Compares the live tree with what its hive file holds: keys the hive left
// out are marked Volatile (with their subtrees). Returns an empty text when
// the hive and the marked keys together hold the live tree exactly, else
// what differs.
std::wstring MarkWhatTheHiveLacks(TKeyTree& live, const TKeyTree& hive);

// Whether `actual` holds every key of `expected` with the same values (names,
// types and data); access lists are compared when `withAccessLists`. An
// empty text when it does, else the first difference.
std::wstring FindMissingPart(const TKeyTree& expected, const TKeyTree& actual, bool withAccessLists);

// The extra file of a key record: little-endian, "PMKX", format 1, the key
// count, then per key its path, flags (1: volatile), access list, and for a
// volatile key its values (name, type, data); every text as a 32-bit count
// of UTF-16 units and the units, every byte block as a 32-bit size and the
// bytes.
std::string EncodeKeyExtra(const TKeyTree& tree);
// Raises std::runtime_error when the bytes are not such a file.
TKeyTree DecodeKeyExtra(std::string_view bytes);

// Puts the extra file's part back below root\key after the hive was copied
// in: creates the volatile keys with their values, then gives every key its
// access list, children first (a list may deny what its children need).
// Raises ERegistryError on the first failure.
void RestoreKeyExtra(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& extra);

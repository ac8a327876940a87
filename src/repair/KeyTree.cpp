#include "KeyTree.h"

#include "HiveFiles.h"
#include "KeyAccessList.h"
#include "common/Names.h"

#include <algorithm>
#include <map>

namespace {

// Values sorted by name: the hive and the live key may list them in different orders.
std::vector<std::pair<std::wstring, TRegistryValue>> SortedValues(const TTreeKey& key) {
  auto values = key.Values;
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return values;
}

std::map<std::wstring, const TTreeKey*> ByPath(const TKeyTree& tree) {
  std::map<std::wstring, const TTreeKey*> keys;
  for (const auto& key : tree) keys.emplace(key.Path, &key);
  return keys;
}

std::wstring Shown(const std::wstring& path) { return path.empty() ? L"the key itself" : L"subkey " + path; }

// The first value of `expected` that `actual` lacks or holds otherwise; with
// `exact`, also one that only `actual` has; none when there is none.
std::optional<std::wstring> ValueDifference(const TTreeKey& expected, const TTreeKey& actual, bool exact) {
  const auto wanted = SortedValues(expected), held = SortedValues(actual);
  if (exact && wanted.size() != held.size()) return L"the values of " + Shown(expected.Path) + L" differ";
  for (const auto& [name, value] : wanted) {
    const auto match =
        std::lower_bound(held.begin(), held.end(), name,
                         [](const auto& entry, const std::wstring& sought) { return entry.first < sought; });
    if (match == held.end() || match->first != name)
      return L"value " + name + L" of " + Shown(expected.Path) + L" is missing";
    if (match->second != value) return L"value " + name + L" of " + Shown(expected.Path) + L" differs";
  }
  return {};
}

// Reads one key's values and access list; its subkey names go to `subkeys`.
TTreeKey ReadOneKey(const TRegistryKey& opened, const std::wstring& path, const std::wstring& shownName,
                    std::vector<std::wstring>& subkeys) {
  TTreeKey key;
  key.Path = path;
  const auto names = opened.CompleteNames(shownName).Value();
  for (const auto& name : names.Values) {
    TRegistryValue value;
    opened.QueryValue(name, value).ThrowIfFailed(shownName + L"\\" + name);
    key.Values.emplace_back(name, std::move(value));
  }
  key.AccessList = ReadKeyAccessList(opened.Handle(), shownName).Value();
  auto facts = opened.Facts(shownName).Value();
  key.LastWrite = facts.LastWrite;
  key.Class = std::move(facts.Class);
  subkeys = names.Subkeys;
  return key;
}

// Where parent\name leads when it is a registry link, as the system's own
// name (\REGISTRY\MACHINE\...); empty when it is none.
std::optional<std::wstring> LinkValue(HKEY parent, const std::wstring& name, TRegistryView view) {
  TKeyHandle opened;
  if (::RegOpenKeyExW(parent, name.c_str(), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | (view & ViewBits), opened.Put()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return LinkTargetOf(opened.Get());
}

// Opened the usual way a link leads to another key, which a backup would
// read and a delete would remove in place of the link: a tree that holds one
// is left alone.
bool IsRegistryLink(HKEY parent, const std::wstring& name, TRegistryView view) {
  return LinkValue(parent, name, view).has_value();
}

EUserError LinkError(const std::wstring& shown) {
  return EUserError(shown + L" is a registry link to another key, which a backup does not follow");
}

std::wstring ParentPath(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring LeafName(const std::wstring& path) {
  const size_t slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// Whether parent\name is a key of its own rather than a registry link:
// opened as itself and opened the usual way, it is one key to the system.
// Told without reading it, so a link whose own list hides where it leads is
// found too.
bool IsKeyItself(const TRegistryKey& parent, const std::wstring& name, TRegistryView view) {
  const REGSAM access = READ_CONTROL | (view & ViewBits);
  const auto itself = parent.OpenSubkey(name, access, nullptr, REG_OPTION_OPEN_LINK);
  const auto reached = parent.OpenSubkey(name, access);
  if (!itself || !reached) return false;
  const auto ownName = itself->KernelName(), reachedName = reached->KernelName();
  return ownName && reachedName && SameName(*ownName, *reachedName);
}

// Opens parent\name (key names it from the root), which refused `access`:
// with the backup privilege's right to read past any list when the system
// grants it (Windows does; Wine refuses), else to everyone and then with
// `access`, once it is proven to be the key itself; `ownList` gets the list
// it had. Empty when it cannot be.
std::optional<TRegistryKey> OpenRefusingKey(const TRegistryKey& parent, const std::wstring& name, const TKeyName& key,
                                            REGSAM access, TTreeOpenings& openings, std::vector<BYTE>& ownList,
                                            LSTATUS& status) {
  {
    const TPrivilegeBracket backup(L"SeBackupPrivilege");
    if (backup.Active())
      if (auto read = parent.OpenSubkey(name, access | (key.View & ViewBits), nullptr,
                                        REG_OPTION_OPEN_LINK | REG_OPTION_BACKUP_RESTORE))
        return read;
  }
  if (!IsKeyItself(parent, name, key.View)) return std::nullopt;
  auto opening = std::make_unique<TKeyOpenedToEveryone>(openings.Journal(), key.Root, key.Path, key.View);
  if (!opening->Opened()) return std::nullopt;
  ownList = opening->KeptAccessList();
  openings.Keep(std::move(opening));
  return parent.OpenSubkey(name, access | (key.View & ViewBits), &status, REG_OPTION_OPEN_LINK);
}

}  // namespace

// A link whose own list hides that it is one must not lead the read, and so
// the deletion, to another key.
std::optional<TRegistryKey> OpenKeyOfTree(const TKeyName& key, REGSAM access, TTreeOpenings* openings,
                                          std::vector<BYTE>& ownList, LSTATUS& status) {
  auto opened = TRegistryKey::Open(key.Root, key.Path, access, key.View, &status, REG_OPTION_OPEN_LINK);
  if (opened || status != ERROR_ACCESS_DENIED || openings == nullptr) return opened;
  const auto parent = TRegistryKey::Open(key.Root, ParentPath(key.Path), READ_CONTROL, key.View);
  if (!parent) return std::nullopt;
  return OpenRefusingKey(*parent, LeafName(key.Path), key, access, *openings, ownList, status);
}

std::optional<TKeyName> RegistryLinkTarget(TRootKey root, const std::wstring& key, TRegistryView view) {
  const auto target = LinkValue(RootKeyHandle(root), key, view);
  if (!target) return std::nullopt;
  const std::pair<std::wstring_view, TRootKey> prefixes[] = {{L"\\REGISTRY\\MACHINE\\", TRootKey::LocalMachine},
                                                             {L"\\REGISTRY\\USER\\", TRootKey::Users}};
  // A user's key linked to the machine's must not lead a repair there.
  if (!InKeysOf(root, key, *target))
    throw EUserError(FullKeyName(root, key) + L" is a registry link to " + *target + L", outside the keys of " +
                     RootKeyName(root) + L" that a repair acts on");
  for (const auto& [prefix, targetRoot] : prefixes)
    if (target->size() > prefix.size() && StartsWithName(*target, prefix))
      // The system's name is the key itself, whatever the view.
      return TKeyName{targetRoot, target->substr(prefix.size()), KEY_WOW64_64KEY};
  throw EUserError(FullKeyName(root, key) + L" is a registry link to " + *target +
                   L", outside the keys a repair acts on");
}

bool RegistryKeyGone(TRootKey root, const std::wstring& key, TRegistryView view) {
  LSTATUS status = ERROR_SUCCESS;
  if (TRegistryKey::Open(root, key, KeyTestAccess, view, &status)) return false;
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED;
}

std::wstring TreeKeyPath(const std::wstring& key, const std::wstring& relative) {
  return relative.empty() ? key : key + L"\\" + relative;
}

TKeyTree ReadKeyTree(TRootKey root, const std::wstring& key, TRegistryView view, TTreeOpenings* openings) {
  const std::wstring shownTop = FullKeyName(root, key);
  if (IsRegistryLink(RootKeyHandle(root), key, view)) throw LinkError(shownTop);
  LSTATUS status = ERROR_SUCCESS;
  std::vector<BYTE> topList;
  auto top = OpenKeyOfTree({root, key, view}, ReadAccess, openings, topList, status);
  if (!top) throw ERegistryError(status, L"RegOpenKeyExW", shownTop);
  // Depth first without recursion: no tree depth can exhaust the stack.
  struct TPending {
    TRegistryKey Key;
    std::wstring Path;
    // The key's own list when it was opened to everyone for the read.
    std::vector<BYTE> OwnList;
  };
  std::vector<TPending> pending;
  pending.push_back({std::move(*top), std::wstring(), std::move(topList)});
  TKeyTree tree;
  while (!pending.empty()) {
    TPending current = std::move(pending.back());
    pending.pop_back();
    const std::wstring shown = TreeKeyPath(shownTop, current.Path);
    std::vector<std::wstring> subkeys;
    tree.push_back(ReadOneKey(current.Key, current.Path, shown, subkeys));
    if (!current.OwnList.empty()) tree.back().AccessList = std::move(current.OwnList);
    for (auto name = subkeys.rbegin(); name != subkeys.rend(); ++name) {
      if (IsRegistryLink(current.Key.Handle(), *name, view)) throw LinkError(shown + L"\\" + *name);
      const std::wstring path = JoinKeyPath(current.Path, *name);
      std::vector<BYTE> ownList;
      auto child = current.Key.OpenSubkey(*name, ReadAccess | (view & ViewBits), &status, REG_OPTION_OPEN_LINK);
      if (!child && status == ERROR_ACCESS_DENIED && openings != nullptr)
        child = OpenRefusingKey(current.Key, *name, {root, TreeKeyPath(key, path), view}, ReadAccess, *openings,
                                ownList, status);
      if (!child) throw ERegistryError(status, L"RegOpenKeyExW", shown + L"\\" + *name);
      pending.push_back({std::move(*child), path, std::move(ownList)});
    }
  }
  return tree;
}

TKeyTree ReadHiveFile(const std::wstring& file) {
  const TMountedHive hive(file);
  if (hive.Status() != ERROR_SUCCESS) throw ERegistryError(hive.Status(), L"RegLoadKeyW", file);
  return ReadKeyTree(TRootKey::Users, hive.Name(), 0);
}

std::optional<std::wstring> MarkWhatTheHiveLacks(TKeyTree& live, const TKeyTree& hive) {
  const auto saved = ByPath(hive);
  for (auto& key : live) {
    const auto found = saved.find(key.Path);
    // Left out: volatile, and so is everything below it.
    if (found == saved.end())
      key.Volatile = true;
    else if (key.Class != found->second->Class)
      return L"the class of " + Shown(key.Path) + L" differs";
    else if (auto difference = ValueDifference(key, *found->second, true))
      return difference;
  }
  const auto present = ByPath(live);
  for (const auto& key : hive)
    if (!present.count(key.Path)) return Shown(key.Path) + L" is in the saved hive only";
  return {};
}

std::optional<std::wstring> FindMissingPart(const TKeyTree& expected, const TKeyTree& actual, bool withAccessLists) {
  const auto present = ByPath(actual);
  for (const auto& key : expected) {
    const auto found = present.find(key.Path);
    if (found == present.end()) return Shown(key.Path) + L" is missing";
    if (key.Class != found->second->Class) return L"the class of " + Shown(key.Path) + L" differs";
    if (auto difference = ValueDifference(key, *found->second, false)) return difference;
    if (withAccessLists && AccessListText(key.AccessList) != AccessListText(found->second->AccessList))
      return L"the access list of " + Shown(key.Path) + L" differs";
  }
  return {};
}

std::optional<std::wstring> FindConflict(const TKeyTree& live, const TKeyTree& saved) {
  const auto keys = ByPath(saved);
  for (const auto& key : live) {
    const auto found = keys.find(key.Path);
    if (found == keys.end()) continue;
    if (key.Class != found->second->Class) return L"the class of " + Shown(key.Path);
    const auto held = SortedValues(*found->second);
    for (const auto& [name, value] : key.Values) {
      const auto match =
          std::lower_bound(held.begin(), held.end(), name,
                           [](const auto& entry, const std::wstring& sought) { return entry.first < sought; });
      if (match != held.end() && match->first == name && match->second != value)
        return L"value " + name + L" of " + Shown(key.Path);
    }
  }
  return {};
}

void WriteKeyTree(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& tree) {
  // Each key is made below its parent's handle: a name may hold a NUL, which
  // no full path can carry. In path order with the backslash before every
  // other character, each key's subtree follows it whole, so the handles
  // kept open are those of the current key's ancestors.
  std::vector<const TTreeKey*> order;
  for (const auto& part : tree) order.push_back(&part);
  const auto rank = [](wchar_t c) { return c == L'\\' ? 0u : static_cast<unsigned>(c) + 1; };
  std::stable_sort(order.begin(), order.end(), [&](const TTreeKey* a, const TTreeKey* b) {
    return std::lexicographical_compare(a->Path.begin(), a->Path.end(), b->Path.begin(), b->Path.end(),
                                        [&](wchar_t x, wchar_t y) { return rank(x) < rank(y); });
  });
  std::vector<std::pair<std::wstring, TKeyHandle>> ancestors;
  for (const TTreeKey* entry : order) {
    const TTreeKey& part = *entry;
    const std::wstring shown = FullKeyName(root, TreeKeyPath(key, part.Path));
    const bool top = part.Path.empty();
    while (!ancestors.empty() && ancestors.back().first != ParentPath(part.Path)) ancestors.pop_back();
    if (!top && ancestors.empty()) throw EUserError(shown + L" is in the backup without the key above it");
    // No DELETE or WRITE_DAC: a key there already whose list denies them still takes content.
    const REGSAM access = KEY_READ | KEY_WRITE | (view & ViewBits);
    HKEY created = nullptr;
    std::optional<TRegistryStatus> status;
    if (!top) {
      status = CreateSubkeyOf(ancestors.back().second.Get(), LeafName(part.Path), part.Class, part.Volatile, access,
                              created);
    } else {
      // Made below its parent, both as themselves: a link planted on the way
      // would lead the restore into keys the record's owner may not write.
      // A name with a NUL is made below its parent too: the root's handle is
      // no kernel object the native call takes.
      std::optional<TRegistryKey> parent;
      if (const std::wstring above = ParentPath(key); !above.empty())
        parent = CreateKeyInPlace(root, above, KEY_CREATE_SUB_KEY, view);
      status = CreateSubkeyOf(parent ? parent->Handle() : RootKeyHandle(root), LeafName(key), part.Class,
                              part.Volatile, access, created, REG_OPTION_OPEN_LINK);
    }
    status->ThrowIfFailed(shown);
    ancestors.emplace_back(part.Path, TKeyHandle(created));
    RequireNoLink(created, shown);
    for (const auto& [name, value] : part.Values) {
      SetValueOf(created, name, value.Type, value.Data.data(), static_cast<DWORD>(value.Data.size()))
          .ThrowIfFailed(shown + L"\\" + name);
    }
  }
}

void RestoreKeyAccessLists(TRootKey root, const std::wstring& key, TRegistryView view, const TKeyTree& extra) {
  for (auto part = extra.rbegin(); part != extra.rend(); ++part) {
    WriteKeyAccessList(root, TreeKeyPath(key, part->Path), view, part->AccessList);
  }
}

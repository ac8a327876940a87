/*
 * Opens, creates and deletes registry keys only where their paths say, refusing keys reached
 * through registry links. Keys are always opened with REG_OPTION_OPEN_LINK, so a link is opened as
 * itself rather than followed. RequireInPlace then rejects a key that carries a REG_LINK
 * SymbolicLinkValue, and any key whose kernel name lies outside the kernel keys KeysOf lists for
 * its root. CreateKeyInPlace finds the deepest ancestor that already exists and makes each missing
 * key below it one level at a time. Refusals raise ERegistryLink and failed calls raise
 * ERegistryError.
 */
#include "KeyInPlace.h"

#include "common/Names.h"

#include <cstring>
#include <vector>

namespace {

// Strips leading backslashes, so "\Software" and "Software" name the same key.
std::wstring_view Relative(std::wstring_view path) {
  while (!path.empty() && path.front() == L'\\') path.remove_prefix(1);
  return path;
}

// `name` is `top` or a key below it.
bool WithinKey(std::wstring_view name, std::wstring_view top) {
  // The backslash test keeps the top "\REGISTRY\USER\S-1" from matching "\REGISTRY\USER\S-1-5"
  // while still matching "\REGISTRY\USER\S-1\X".
  return !top.empty() && StartsWithName(name, top) && (name.size() == top.size() || name[top.size()] == L'\\');
}

// The root's own handle is no key the system can name (Wine hands it back
// for an empty path): its Software key, which every user's keys hold, is.
// Asked once: every change of a repair under the user's keys needs it, and
// a process's user does not change.
std::wstring CurrentUserKernelName() {
  static std::wstring known;
  // Only a found name is cached; a failure returns empty and is asked again on the next call.
  if (!known.empty()) return known;
  const auto software = TRegistryKey::Open(TRootKey::CurrentUser, L"Software", KEY_QUERY_VALUE);
  const auto name = software ? software->KernelName() : std::nullopt;
  // 9 is the length of "\Software"; "\REGISTRY\USER\<user>\Software" leaves
  // "\REGISTRY\USER\<user>".
  if (!name || name->size() <= 9 || !SameName(name->substr(name->size() - 9), L"\\Software")) return L"";
  known = name->substr(0, name->size() - 9);
  return known;
}

std::vector<std::wstring> KeysOf(TRootKey root, std::wstring_view path) {
  switch (root) {
    case TRootKey::LocalMachine: return {L"\\REGISTRY\\MACHINE"};
    case TRootKey::Users: {
      // The user is the path's first part, "<user>\Software\X" giving "<user>", and that user's
      // "_Classes" key is accepted as well.
      const std::wstring user(Relative(path).substr(0, Relative(path).find(L'\\')));
      if (user.empty()) return {};
      return {L"\\REGISTRY\\USER\\" + user, L"\\REGISTRY\\USER\\" + user + L"_Classes"};
    }
    case TRootKey::CurrentUser: {
      const std::wstring user = CurrentUserKernelName();
      if (user.empty()) return {};
      return {user, user + L"_Classes"};
    }
    case TRootKey::ClassesRoot: {
      // Classes keys are accepted from both machine views and, when known, from the user's keys.
      std::vector<std::wstring> keys = {L"\\REGISTRY\\MACHINE\\SOFTWARE\\Classes",
                                        L"\\REGISTRY\\MACHINE\\SOFTWARE\\Wow6432Node\\Classes"};
      if (const std::wstring user = CurrentUserKernelName(); !user.empty()) {
        keys.push_back(user + L"\\Software\\Classes");
        keys.push_back(user + L"_Classes");
      }
      return keys;
    }
    // Any other root lists no keys, so InKeysOf is false and RequireInPlace raises for each of its
    // keys.
    default: return {};
  }
}

std::wstring OwnerName(TRootKey root, std::wstring_view path) {
  if (root != TRootKey::Users) return RootKeyName(root);
  return FullKeyName(root, Relative(path).substr(0, Relative(path).find(L'\\')));
}

// The key opened as itself is where its name says, or raises.
void RequireInPlace(TRootKey root, std::wstring_view path, TRegistryView view, const TRegistryKey& key) {
  const std::wstring shown = FullKeyName(root, path);
  // Asked separately: the change may not need the right to read. A link
  // that denies it is still changed as itself, never followed.
  if (const auto query = TRegistryKey::Open(root, path, KEY_QUERY_VALUE, view, nullptr, REG_OPTION_OPEN_LINK))
    RequireNoLink(query->Handle(), shown);
  // Without a kernel name the location cannot be proven, so the key is refused rather than
  // trusted.
  const auto name = key.KernelName();
  if (!name)
    throw ERegistryLink(shown + L" cannot be told from a registry link: the system does not say where it is");
  if (!InKeysOf(root, path, *name))
    throw ERegistryLink(shown + L" leads to " + *name + L" through a registry link on its way, outside the keys of " +
                        OwnerName(root, path) + L"; no key is changed through such a link");
}

}  // namespace

std::optional<std::wstring> LinkTargetOf(HKEY itself) {
  TRegistryValue value;
  // A missing value, or one of another type, means the key is not a link.
  if (QueryValueOf(itself, L"SymbolicLinkValue", value) != ERROR_SUCCESS || value.Type != REG_LINK) return std::nullopt;
  // The data is read as UTF-16; an odd trailing byte is dropped, and empty data gives an empty
  // target.
  std::wstring target(value.Data.size() / sizeof(wchar_t), L'\0');
  if (!target.empty()) std::memcpy(target.data(), value.Data.data(), target.size() * sizeof(wchar_t));
  return target;
}

void RequireNoLink(HKEY itself, const std::wstring& shown) {
  if (const auto target = LinkTargetOf(itself))
    throw ERegistryLink(shown + L" is a registry link to " + *target + L"; no key is changed through a registry link");
}

bool InKeysOf(TRootKey root, std::wstring_view path, std::wstring_view kernelName) {
  for (const auto& top : KeysOf(root, path))
    if (WithinKey(kernelName, top)) return true;
  return false;
}

std::optional<TRegistryKey> OpenKeyInPlace(TRootKey root, std::wstring_view path, REGSAM access, TRegistryView view,
                                           LSTATUS* status) {
  // A missing key returns none with status set; an opened key is handed out only after the check.
  auto opened = TRegistryKey::Open(root, path, access, view, status, REG_OPTION_OPEN_LINK);
  if (opened) RequireInPlace(root, path, view, *opened);
  return opened;
}

TRegistryKey CreateKeyInPlace(TRootKey root, std::wstring_view path, REGSAM access, TRegistryView view) {
  path = Relative(path);
  if (auto opened = OpenKeyInPlace(root, path, access, view)) return std::move(*opened);
  // Below the deepest key that is there (proven in place), each missing key
  // is made as itself: a link planted meanwhile is opened, not followed.
  std::vector<size_t> ends;
  // For "A\B\C" the ends are 1, 3 and 5: the end of each level's prefix.
  for (size_t slash = path.find(L'\\'); slash != std::wstring_view::npos; slash = path.find(L'\\', slash + 1))
    ends.push_back(slash);
  ends.push_back(path.size());
  std::optional<TRegistryKey> parent;
  size_t next = 0;
  // Tries ancestors from the deepest up: "A\B" (next becomes 2), then "A". With none found, parent
  // stays empty, next stays 0 and creation starts at the root.
  for (size_t level = ends.size() - 1; level > 0 && !parent; --level) {
    parent = OpenKeyInPlace(root, path.substr(0, ends[level - 1]), KEY_CREATE_SUB_KEY, view);
    if (parent) next = level;
  }
  for (size_t level = next; level < ends.size(); ++level) {
    const size_t start = level == 0 ? 0 : ends[level - 1] + 1;
    const std::wstring_view name = path.substr(start, ends[level] - start);
    // Intermediate keys only need the right to add subkeys; only the last gets the requested
    // access. The view bits go on every level.
    const REGSAM wanted = (level + 1 == ends.size() ? access : KEY_CREATE_SUB_KEY) | (view & ViewBits);
    HKEY made = nullptr;
    const HKEY above = parent ? parent->Handle() : RootKeyHandle(root);
    // REG_OPTION_OPEN_LINK here means a link planted at this name since the open is opened, not
    // followed.
    CreateSubkeyOf(above, name, L"", false, wanted, made, REG_OPTION_OPEN_LINK)
        .ThrowIfFailed(FullKeyName(root, path.substr(0, ends[level])));
    // The handle from creation is closed at the end of this step; the key is reopened as a
    // TRegistryKey that serves as the next level's parent.
    const TKeyHandle owner(made);
    LSTATUS status = ERROR_SUCCESS;
    auto opened = parent ? parent->OpenSubkey(name, wanted, &status, REG_OPTION_OPEN_LINK)
                         : TRegistryKey::Open(root, name, wanted, view, &status, REG_OPTION_OPEN_LINK);
    if (!opened) throw ERegistryError(status, L"RegOpenKeyExW", FullKeyName(root, path.substr(0, ends[level])));
    parent = std::move(opened);
  }
  // One check of the last key covers the whole path: a link anywhere along it would put the kernel
  // name outside the root's keys.
  RequireInPlace(root, path, view, *parent);
  return std::move(*parent);
}

LSTATUS DeleteLeafKeyInPlace(TRootKey root, std::wstring_view path, TRegistryView view) {
  LSTATUS status = ERROR_SUCCESS;
  // DELETE must be in the opened handle's rights; a failed open returns that open's status without
  // deleting anything.
  const auto opened = OpenKeyInPlace(root, path, DELETE | KEY_QUERY_VALUE | (view & ViewBits), view, &status);
  return opened ? DeleteKeyItself(opened->Handle()) : status;
}

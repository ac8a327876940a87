#pragma once
// The access lists a repair changed and has not yet given back, kept on disk
// so that a run killed meanwhile leaves no key open to everyone.
//
// Before a key's list is changed, its old list is appended to the journal
// file in the store's folder and flushed; once the list is back (or the key
// is gone) the entry is cleared. The file goes when its last entry is
// cleared. A journal lives while a writer holds the store's lock, so the
// entries a start finds under that lock were left by a run that ended.
//
// The file, ASCII with CR LF lines: "+N root view key list" opens entry N
// (the root key and the view as signed decimals, the key in the store's
// exact-text encoding, the self-relative descriptor in upper-case hex,
// separated by tabs), "-N" clears it. Lines that are not so are skipped.
#include "common/UniqueHandle.h"
#include "common/WinApi.h"
#include "registry/Registryx86x64.h"

#include <cstdint>
#include <string>
#include <vector>

class TAccessListJournal {
public:
  // The journal of the store in the folder (ending in a backslash).
  explicit TAccessListJournal(const std::wstring& storeFolder);
  ~TAccessListJournal();
  TAccessListJournal(const TAccessListJournal&) = delete;
  TAccessListJournal& operator=(const TAccessListJournal&) = delete;

  // Writes the entry and flushes it; raises EWin32Error when it cannot, and
  // the list must then stay as it is.
  uint64_t Add(TRootKey root, const std::wstring& key, TRegistryView view, const std::vector<BYTE>& descriptor);
  // The list of the entry is back, or its key is gone.
  void Clear(uint64_t entry) noexcept;

  static constexpr wchar_t FileName[] = L"accesslists.journal";

private:
  void Append(const std::string& line);

  std::wstring FPath;
  TFileHandle FFile;
  uint64_t FNext = 0;
  size_t FOpen = 0;
};

// Gives back every list a journal in the store's folder still holds (a run
// was killed before it put them back) to a key that is still open to
// everyone, logs each, and removes the file when nothing is left in it; a
// key with a list of its own is left as it is. The caller holds the store's
// lock.
void ReplayAccessListJournal(const std::wstring& storeFolder);

#pragma once
// A key opened to everyone for the one change of a repair that needs it, its
// old list kept in memory and in the store's access-list journal, and given
// back after. No key is opened without a journal to write its old list to.
#include "AccessListJournal.h"
#include "common/WinApi.h"
#include "registry/Registryx86x64.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A key's access list as it was before GrantKeyToEveryone (a self-relative
// security descriptor); empty when nothing was kept.
class TKeptSecurity {
public:
  bool Empty() const noexcept { return FDescriptor.empty(); }
  const std::vector<BYTE>& Descriptor() const noexcept { return FDescriptor; }
  void Keep(std::vector<BYTE> descriptor) { FDescriptor = std::move(descriptor); }
  void Release() noexcept {
    FDescriptor.clear();
    JournalEntry.reset();
  }
  // Its entry in the access-list journal, while it has one.
  std::optional<uint64_t> JournalEntry;

private:
  std::vector<BYTE> FDescriptor;
};

// Gives everyone every right on the key (a NULL access list) and keeps the
// old list, in the journal first (when the journal cannot be written, the
// list stays as it is). View is 0 or KEY_WOW64_64KEY / KEY_WOW64_32KEY.
// Raises ERegistryLink for a key that is not in place (see OpenKeyInPlace).
bool GrantKeyToEveryone(TAccessListJournal& journal, TRootKey root, const std::wstring& key, TRegistryView view,
                        TKeptSecurity& kept);
// Writes the kept list back; false when nothing was kept or it cannot be
// written. Its journal entry is cleared when it is back or the key is gone.
bool ApplyKeySecurity(TAccessListJournal& journal, TRootKey root, const std::wstring& key, TRegistryView view,
                      TKeptSecurity& kept);

// A key opened to everyone for as long as the object lives: a repair opens
// a key only right before the one change that needs it, and every way out,
// an exception included, gives the key its old list back if it still exists.
class TKeyOpenedToEveryone {
public:
  TKeyOpenedToEveryone(TAccessListJournal& journal, TRootKey root, std::wstring key, TRegistryView view);
  ~TKeyOpenedToEveryone();
  TKeyOpenedToEveryone(const TKeyOpenedToEveryone&) = delete;
  TKeyOpenedToEveryone& operator=(const TKeyOpenedToEveryone&) = delete;
  // False when the list could not be changed: retrying is pointless.
  bool Opened() const noexcept { return FOpened; }
  // The list the key had before, which it gets back.
  const std::vector<BYTE>& KeptAccessList() const noexcept { return FKept.Descriptor(); }

private:
  TAccessListJournal& FJournal;
  TRootKey FRoot;
  std::wstring FKey;
  TRegistryView FView;
  TKeptSecurity FKept;
  bool FOpened = false;
};

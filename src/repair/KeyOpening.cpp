#include "KeyOpening.h"

#include "AccessListJournal.h"
#include "KeyAccessList.h"
#include "core/Logger.h"
#include "registry/KeyInPlace.h"

bool GrantKeyToEveryone(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  const auto opened = OpenKeyInPlace(root, key, READ_CONTROL | WRITE_DAC | (view & ViewBits), view & ViewBits);
  if (!opened) return false;
  auto descriptor = ReadKeyAccessList(opened->Handle(), FullKeyName(root, key));
  if (!descriptor) return false;
  SECURITY_DESCRIPTOR everyone;
  if (!::InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE))
    return false;
  // On disk before the change: a run killed while the key is open leaves what gives its list back.
  if (TAccessListJournal* journal = TAccessListJournal::Active()) {
    try {
      kept.JournalEntry = journal->Add(root, key, view, *descriptor);
    } catch (const EWin32Error& error) {
      WriteLog(error.Message());
      return false;
    }
  }
  kept.Keep(std::move(*descriptor));
  return ::RegSetKeySecurity(opened->Handle(), DACL_SECURITY_INFORMATION, &everyone) == ERROR_SUCCESS;
}

bool ApplyKeySecurity(TRootKey root, const std::wstring& key, TRegistryView view, TKeptSecurity& kept) {
  if (kept.Empty()) return false;
  bool back = false, gone = false;
  try {
    WriteKeyAccessList(root, key, view, kept.Descriptor());
    back = true;
  } catch (const EWin32Error& error) {
    gone = KeyIsGone(error.Code());
  }
  TAccessListJournal* journal = TAccessListJournal::Active();
  if (kept.JournalEntry && journal != nullptr && (back || gone)) journal->Clear(*kept.JournalEntry);
  kept.Release();
  return back;
}

TKeyOpenedToEveryone::TKeyOpenedToEveryone(TRootKey root, std::wstring key, TRegistryView view)
    : FRoot(root), FKey(std::move(key)), FView(view) {
  FOpened = GrantKeyToEveryone(FRoot, FKey, FView, FKept);
}

TKeyOpenedToEveryone::~TKeyOpenedToEveryone() {
  // A deleted key has no list to give back; ApplyKeySecurity then finds nothing to open.
  ApplyKeySecurity(FRoot, FKey, FView, FKept);
}

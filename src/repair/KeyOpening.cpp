#include "KeyOpening.h"

#include "KeyAccessList.h"
#include "core/Logger.h"
#include "registry/KeyInPlace.h"

bool GrantKeyToEveryone(TAccessListJournal& journal, TRootKey root, const std::wstring& key, TRegistryView view,
                        TKeptSecurity& kept) {
  const auto opened = OpenKeyInPlace(root, key, READ_CONTROL | WRITE_DAC | (view & ViewBits), view & ViewBits);
  if (!opened) return false;
  auto descriptor = ReadKeyAccessList(opened->Handle(), FullKeyName(root, key));
  if (!descriptor) return false;
  SECURITY_DESCRIPTOR everyone;
  if (!::InitializeSecurityDescriptor(&everyone, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&everyone, TRUE, nullptr, FALSE))
    return false;
  // On disk before the change: a run killed while the key is open leaves what gives its list back.
  try {
    kept.JournalEntry = journal.Add(root, key, view, *descriptor);
  } catch (const EWin32Error& error) {
    WriteLog(error.Message());
    return false;
  }
  kept.Keep(std::move(*descriptor));
  return ::RegSetKeySecurity(opened->Handle(), DACL_SECURITY_INFORMATION, &everyone) == ERROR_SUCCESS;
}

bool ApplyKeySecurity(TAccessListJournal& journal, TRootKey root, const std::wstring& key, TRegistryView view,
                      TKeptSecurity& kept) {
  if (kept.Empty()) return false;
  bool back = false, gone = false;
  try {
    WriteKeyAccessList(root, key, view, kept.Descriptor());
    back = true;
  } catch (const EWin32Error& error) {
    gone = KeyIsGone(error.Code());
  } catch (const EPathmenderError& error) {
    // A key turned into a link since, or a list that cannot be written: the
    // journal keeps its entry for the next start, and nothing leaves this
    // function, which a destructor calls.
    WriteLog(error.Message());
  }
  if (kept.JournalEntry && (back || gone)) journal.Clear(*kept.JournalEntry);
  kept.Release();
  return back;
}

TKeyOpenedToEveryone::TKeyOpenedToEveryone(TAccessListJournal& journal, TRootKey root, std::wstring key,
                                           TRegistryView view)
    : FJournal(journal), FRoot(root), FKey(std::move(key)), FView(view) {
  FOpened = GrantKeyToEveryone(FJournal, FRoot, FKey, FView, FKept);
}

TKeyOpenedToEveryone::~TKeyOpenedToEveryone() {
  // A deleted key has no list to give back; ApplyKeySecurity then finds nothing to open.
  ApplyKeySecurity(FJournal, FRoot, FKey, FView, FKept);
}

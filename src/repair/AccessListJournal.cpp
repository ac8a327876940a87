#include "AccessListJournal.h"

#include "ExactText.h"
#include "KeyAccessList.h"
#include "StoreAccess.h"

#include "common/FileIO.h"
#include "common/Numbers.h"
#include "common/TextCodec.h"
#include "common/Win32Error.h"
#include "core/Logger.h"

#include <map>
#include <string_view>

namespace {

struct TEntry {
  TRootKey Root;
  std::wstring Key;
  TRegistryView View;
  std::vector<BYTE> Descriptor;
};

// A journal holds a line for each key a run opened: no run makes one this
// large, and a planted one must not cost every start its reading.
constexpr uint64_t LargestJournal = 16u << 20;

// The parts of `text` between the separators.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The entries the text opens and does not clear, by number; what is not an
// entry of the format is skipped: the file is ours, but not trusted.
std::map<uint64_t, TEntry> OpenEntries(std::string_view text) {
  std::map<uint64_t, TEntry> entries;
  for (std::string_view line : Split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 2) continue;
    const auto fields = Split(line.substr(1), '\t');
    const auto number = ParseNumber<uint64_t>(fields[0]);
    if (!number) continue;
    if (line[0] == '-' && fields.size() == 1) {
      entries.erase(*number);
      continue;
    }
    if (line[0] != '+' || fields.size() != 5) continue;
    const auto root = ParseNumber<int32_t>(fields[1]);
    const auto view = ParseNumber<int32_t>(fields[2]);
    auto key = UnescapeExact(AnsiToWide(fields[3]));
    auto descriptor = ParseHex(AnsiToWide(fields[4]));
    const auto knownRoot = root ? RootKeyFromValue(static_cast<uint32_t>(*root)) : std::nullopt;
    if (!knownRoot || !view || !key || !descriptor || descriptor->empty()) continue;
    entries[*number] = {*knownRoot, std::move(*key), static_cast<TRegistryView>(*view & ViewBits),
                        std::move(*descriptor)};
  }
  return entries;
}

std::string EntryLine(uint64_t number, TRootKey root, const std::wstring& key, TRegistryView view,
                      const std::vector<BYTE>& descriptor) {
  std::string line = "+";
  for (const std::string& field : {std::to_string(number), std::to_string(static_cast<int32_t>(root)),
                                   std::to_string(static_cast<int32_t>(view & ViewBits)), WideToAnsi(EscapeExact(key))})
    line.append(field).append("\t");
  return line.append(WideToAnsi(HexText(descriptor))).append("\r\n");
}

// Whether the key's list is the open one a repair gives (no list at all);
// raises ERegistryError or EInvalidAccessList when it cannot be told.
bool IsOpenToEveryone(const TEntry& entry, const std::wstring& shown) {
  LSTATUS status = ERROR_SUCCESS;
  const auto key = TRegistryKey::Open(entry.Root, entry.Key, READ_CONTROL, entry.View, &status);
  if (!key) throw ERegistryError(status, L"RegOpenKeyExW", shown);
  const auto descriptor = ReadKeyAccessList(key->Handle(), shown).Value();
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  if (!::GetSecurityDescriptorDacl(const_cast<BYTE*>(descriptor.data()), &present, &list, &defaulted))
    ThrowLastError(L"GetSecurityDescriptorDacl", shown);
  return present && list == nullptr;
}

}  // namespace

TAccessListJournal::TAccessListJournal(const std::wstring& storeFolder) : FPath(storeFolder + FileName) {}

TAccessListJournal::~TAccessListJournal() {
  if (!FFile) return;
  FFile.Reset();
  // An entry still open names a list that could not be given back: the next start tries again.
  if (FOpen == 0 && !::DeleteFileW(FPath.c_str()))
    WriteLog(L"DeleteFile failed " + SystemErrorText(::GetLastError()) + L": " + FPath);
}

void TAccessListJournal::Append(const std::string& line) {
  // Whatever an earlier run left was given back before this writer began.
  if (!FFile) FFile = CreateNewFile(FPath, FILE_FLAG_WRITE_THROUGH, StoreFolderSecurity());
  WriteAll(FFile.Get(), line, FPath);
  if (!::FlushFileBuffers(FFile.Get())) ThrowLastError(L"FlushFileBuffers", FPath);
}

uint64_t TAccessListJournal::Add(TRootKey root, const std::wstring& key, TRegistryView view,
                                 const std::vector<BYTE>& descriptor) {
  const uint64_t entry = FNext++;
  Append(EntryLine(entry, root, key, view, descriptor));
  ++FOpen;
  return entry;
}

void TAccessListJournal::Clear(uint64_t entry) noexcept {
  try {
    Append(std::string("-").append(std::to_string(entry)).append("\r\n"));
    --FOpen;
  } catch (const EWin32Error& error) {
    // The entry stays open: the next start gives the list once more, which it has already.
    WriteLog(error.Message());
  }
}

void ReplayAccessListJournal(const std::wstring& storeFolder) {
  const std::wstring path = storeFolder + TAccessListJournal::FileName;
  std::optional<std::string> text;
  try {
    text = ReadOwnFile(path, LargestJournal);
  } catch (const EWin32Error& error) {
    WriteLog(error.Message());
    return;
  } catch (const EUserError& error) {
    WriteLog(error.Message());
    return;
  }
  if (!text) return;
  std::string left;
  for (const auto& [number, entry] : OpenEntries(*text)) {
    const std::wstring shown = RootKeyName(entry.Root) + L"\\" + entry.Key;
    // Only a key still open as a repair left it gets a list: the file is
    // in a folder others may write, and must not change any other key.
    const auto keep = [&](const std::wstring& why) {
      WriteLog(L"The access list of " + shown + L" cannot be given back: " + why);
      left += EntryLine(number, entry.Root, entry.Key, entry.View, entry.Descriptor);
    };
    try {
      if (!IsOpenToEveryone(entry, shown)) {
        WriteLog(L"The journal names " + shown + L", whose access list is not open: it is left as it is.");
        continue;
      }
      WriteKeyAccessList(entry.Root, entry.Key, entry.View, entry.Descriptor);
      WriteLog(L"A run that ended early left " + shown + L" open to everyone; its own access list is back.");
    } catch (const EWin32Error& error) {
      if (KeyIsGone(error.Code()))
        WriteLog(L"A run that ended early left an access list of " + shown + L", which is gone.");
      else
        keep(error.Message());
    } catch (const EPathmenderError& error) {
      // A damaged list, or a key turned into a link: left for a later start.
      keep(error.Message());
    }
  }
  try {
    if (!::DeleteFileW(path.c_str())) ThrowLastError(L"DeleteFileW", path);
    if (!left.empty()) WriteNewFile(path, left, StoreFolderSecurity());
  } catch (const EWin32Error& error) {
    WriteLog(error.Message());
  }
}

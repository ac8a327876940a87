/*
 * Implements the helpers every report section shares: line sinks, registry reads that always go
 * through OpenReportKey in a chosen view, the value and subkey writers, the file information
 * block, and a streaming text-line reader. TReportSink caches file-existence answers and MD5
 * digests across the whole report, so it is meant to be handed to every section of one report.
 * ForEachTextLine reads 64 KiB pieces, settles the encoding from the first three bytes, and passes
 * each piece through TPieceDecoder. TPieceDecoder holds back a character cut short, and
 * TLineSplitter then splits the text into lines and cuts overlong ones.
 */
#include "ReportUtils.h"

#include "MD5File.h"
#include "common/Environment.h"
#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "common/Names.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"
#include "common/Win32Error.h"

#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// REG_BINARY counts as text here, so ReportText shows binary data without a kind suffix and
// WriteMultiString splits it at nulls.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_BINARY; }

}  // namespace

TAddLine AppendTo(std::vector<std::wstring>& lines) {
  // The lambda keeps a reference to the vector, which must outlive the sink. Appending with
  // newLine false to an empty list starts the first line.
  return [&lines](const std::wstring& text, bool newLine) {
    if (newLine || lines.empty())
      lines.push_back(text);
    else
      lines.back() += text;
  };
}

std::wstring OutsideLine(std::wstring_view text) {
  return text.empty() ? std::wstring() : L"  " + EscapeControls(text);
}

// The search resumes after the inserted replacement, so a replacement that contains the part is
// not replaced again. For example, "aa" with "a" replaced by "aa" gives "aaaa" and stops.
void ReplaceAll(std::wstring& text, const std::wstring& part, const std::wstring& replacement) {
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + replacement.size()))
    text.replace(at, part.size(), replacement);
}

TReportFolders TReportFolders::FromSystem() {
  TReportFolders folders;
  folders.Windows = WindowsFolder();
  folders.System = SystemFolder();
  folders.Startup = ShellFolder(CSIDL_STARTUP);
  folders.CommonStartup = ShellFolder(CSIDL_COMMON_STARTUP);
  folders.CommonAppData = ShellFolder(CSIDL_COMMON_APPDATA);
  return folders;
}

TReportSink::TReportSink(TAddLine addLine, TReportFolders folders)
    : FAddLine(std::move(addLine)), FFolders(std::move(folders)) {}

TCommandReading TReportSink::ReadCommand(const std::wstring& command) const {
  TCommandContext context;
  context.WindowsFolder = FFolders.Windows;
  // The system folder is listed before the Windows folder, which is the order in which the reader
  // is given them to search.
  context.SystemFolders = {FFolders.System, FFolders.Windows};
  // FFiles is mutable and shared by every call, so existence answers carry over between sections.
  return TCommandLineReader(FFiles).Read(command, context);
}

TReportSink::TFileKey TReportSink::FileKey(const std::wstring& path) {
  // Only its attributes are asked, shared every way: a program that holds
  // the file, even locked against reading, is not disturbed.
  const TFileHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information;
  if (file && ::GetFileInformationByHandle(file.Get(), &information))
    return TFileIdentity{information.dwVolumeSerialNumber,
                         (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  // When the file cannot be opened, two names reach one digest only if they fold to the same
  // upper-case text.
  return UpperCaseName(path);
}

const std::wstring& TReportSink::FileDigest(const std::wstring& path) const {
  // A name met before is not asked of the file system again: many entries
  // name the same program the same way.
  std::wstring name = UpperCaseName(path);
  // FDigestsByName points into FDigests. Nodes of a std::map do not move as it grows, so these
  // pointers stay valid for the sink's life.
  if (const auto known = FDigestsByName.find(name); known != FDigestsByName.end()) return *known->second;
  TFileKey key = FileKey(path);
  auto digest = FDigests.find(key);
  // Two names of one file, such as a hard link under another name, share the volume serial and
  // file index, so FileMd5 runs once for both.
  if (digest == FDigests.end()) digest = FDigests.emplace(std::move(key), FileMd5(path)).first;
  return *FDigestsByName.emplace(std::move(name), &digest->second).first->second;
}

std::wstring RootAbbreviation(uint32_t root) {
  static constexpr std::array<const wchar_t*, 7> abbreviations = {L"HKCR", L"HKCU", L"HKLM", L"HKU",
                                                                  L"HKPD", L"HKCC", L"HKDD"};
  // The predefined roots run upward from 0x80000000 in the table's order, so HKLM (0x80000002)
  // gives index 2. A root below 0x80000000 wraps to a huge unsigned index, fails the bound and
  // gives "".
  const uint32_t index = root - 0x80000000u;
  return index < abbreviations.size() ? abbreviations[index] : L"";
}

std::optional<TRegistryKey> OpenReportKey(TRootKey root, const std::wstring& key, TRegistryView view) {
  // Never the scan's process-wide flag: view 0 is what this program sees, as the user's tools would.
  return TRegistryKey::Open(root, key, KEY_READ, TViewOverride(view));
}

bool ReportKeyExists(TRootKey root, const std::wstring& key, TRegistryView view) {
  return OpenReportKey(root, key, view).has_value();
}

std::vector<std::wstring> ReportSubkeyNames(TRootKey root, const std::wstring& key, TRegistryView view) {
  const auto opened = OpenReportKey(root, key, view);
  return opened ? opened->SubkeyNames() : std::vector<std::wstring>();
}

std::vector<std::wstring> ReportValueNames(TRootKey root, const std::wstring& key, TRegistryView view) {
  const auto opened = OpenReportKey(root, key, view);
  return opened ? opened->ValueNames() : std::vector<std::wstring>();
}

bool ContainsName(const std::vector<std::wstring>& names, const std::wstring& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::wstring& listed) { return SameName(listed, name); });
}

std::vector<std::wstring> NamesMissingFrom(const std::vector<std::wstring>& here, std::vector<std::wstring> there) {
  std::erase_if(there, [&](const std::wstring& name) { return ContainsName(here, name); });
  return there;
}

std::optional<TOtherView> OtherViewOf(TRootKey root, const std::wstring& key) {
  const auto other = OtherRegistryView();
  // There is no other view on 32-bit Windows.
  if (!other) return std::nullopt;
  const auto there = OpenReportKey(root, key, *other);
  if (!there) return std::nullopt;
  // One key seen from both views has one name; where the system cannot
  // tell, the key is taken for shared, as it was before both views were read.
  const auto otherName = there->KernelName();
  if (!otherName) return std::nullopt;
  // If this program's view cannot open the key at all, the other view's key counts as held apart,
  // and its view is returned.
  if (const auto here = OpenReportKey(root, key)) {
    const auto ownName = here->KernelName();
    if (!ownName || SameName(*ownName, *otherName)) return std::nullopt;
  }
  // The mark is, for example, "\t[32-bit view]".
  return TOtherView{*other, L"\t[" + std::to_wstring(ViewBitness(*other)) + L"-bit view]"};
}

std::optional<TRegistryValue> ReadReportValue(TRootKey root, const std::wstring& key, const std::wstring& valueName,
                                              TRegistryView view) {
  const auto opened = OpenReportKey(root, key, view);
  if (!opened) return std::nullopt;
  TRegistryValue value;
  if (opened->QueryValue(valueName, value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

TReportText ReportText(const TRegistryValue& value) {
  if (IsText(value.Type)) return {RegistryValueText(value), true};
  // A DWORD of 7 gives "7 (REG_DWORD)" with IsString false, so WriteFileInfo looks for no file
  // behind it.
  return {RegistryValueText(value) + L" (" + RegistryTypeName(value.Type) + L")", false};
}

TReportText ReadRegistryText(TRootKey root, const std::wstring& key, const std::wstring& valueName,
                             TRegistryView view) {
  const auto value = ReadReportValue(root, key, valueName, view);
  return value ? ReportText(*value) : TReportText{};
}

namespace {

// WriteRegistryValues in a view, for the values the filter keeps, the
// header and each "Value:" line followed by the mark.
void WriteValues(TRootKey root, const std::wstring& key, TRegistryView view, const std::wstring& mark,
                 const std::function<bool(const std::wstring& name)>& keep, const TReportSink& sink) {
  // The header is written only at the first kept value, so a key whose values are all filtered out
  // writes nothing.
  bool headed = false;
  for (const std::wstring& name : ReportValueNames(root, key, view)) {
    if (!keep(name)) continue;
    // Read before anything of the value is written.
    const TReportText text = ReadRegistryText(root, key, name, view);
    if (!headed) sink.AddLine(L"\t" + RootAbbreviation(static_cast<uint32_t>(root)) + L"\\" + key + mark);
    headed = true;
    sink.AddLine(L"\tValue:\t" + EscapeControls(name) + mark);
    sink.AddLine(L"\tData:\t" + EscapeControls(text.Text));
    WriteFileInfo(text, sink);
  }
}

}  // namespace

void WriteRegistryValues(TRootKey root, const std::wstring& key, const TReportSink& sink) {
  WriteValues(
      root, key, 0, L"", [](const std::wstring&) { return true; }, sink);
}

void WriteOtherViewValues(TRootKey root, const std::wstring& key, const TReportSink& sink) {
  const auto other = OtherViewOf(root, key);
  if (!other) return;
  const auto shownHere = [&](const std::wstring& name) {
    // A value that is absent from this view compares unequal to one that is present, so it is
    // kept. One with equal type and data in both views was already shown by WriteRegistryValues.
    return ReadReportValue(root, key, name) == ReadReportValue(root, key, name, other->View);
  };
  WriteValues(
      root, key, other->View, other->Mark, [&](const std::wstring& name) { return !shownHere(name); }, sink);
}

void WriteMultiString(TRootKey root, const std::wstring& key, const std::wstring& valueName, const TReportSink& sink) {
  const auto value = ReadReportValue(root, key, valueName);
  if (!value) return;
  // Multi-string and text kinds are split below; any other kind gives one line with its readable
  // form.
  if (value->Type != REG_MULTI_SZ && !IsText(value->Type)) {
    sink.AddLine(L"\tMultiStrData:\t" + EscapeControls(ReportText(*value).Text));
    return;
  }
  // The byte count is divided by two, so an odd trailing byte is dropped.
  std::wstring text(value->Data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), value->Data.data(), text.size() * sizeof(wchar_t));
  size_t start = 0;
  while (start < text.size()) {
    // Data without a closing null ends at the string's size, so its last string is still written.
    const size_t end = std::min(text.find(L'\0', start), text.size());
    // An empty string ends the list. For example, "a\0b\0\0" gives lines "a" and "b", and nothing
    // after the double null is read.
    if (end == start) break;
    sink.AddLine(L"\tMultiStrData:\t" + EscapeControls(text.substr(start, end - start)));
    start = end + 1;
  }
}

void WriteSubkeyNames(TRootKey root, const std::wstring& key, const TReportSink& sink) {
  for (const std::wstring& name : ReportSubkeyNames(root, key)) sink.AddLine(L"\tKey:\t" + EscapeControls(name));
}

void WriteFileInfo(const TReportText& text, const TReportSink& sink) {
  if (text.IsString) WriteFileInfo(text.Text, sink);
}

void WriteFileInfo(const std::wstring& text, const TReportSink& sink) {
  if (text.empty()) return;
  const TNamedFile program = sink.ReadCommand(text).Program;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  // A path that is missing, whose attributes cannot be read, or that names a directory is reported
  // as not found.
  if (program.Verdict != TFileVerdict::Exists ||
      !::GetFileAttributesExW(program.Path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::wstring shown = LowerCaseName(program.Path);
    // For example, "c:\windows\system32\foo.exe" is shown as "c:\windows\foo.exe".
    ReplaceAll(shown, L"system32\\", L"");
    sink.AddLine(L"File: " + EscapeControls(shown) + L" not found");
    return;
  }
  const std::wstring& path = program.Path;
  const uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const TVersionInfo info = ReadVersionInfo(path);
  // The block is framed by empty lines. All twelve version fields follow in fixed order, even when
  // they are empty.
  sink.AddLine(L"");
  sink.AddLine(L"File info:\t" + EscapeControls(path));
  sink.AddLine(L"\tSize:\t" + std::to_wstring(size));
  sink.AddLine(L"\tMD5:\t" + sink.FileDigest(path));
  const std::pair<const wchar_t*, const std::wstring*> fields[] = {
      {L"CompanyName", &info.CompanyName},         {L"Copyright", &info.Copyright},
      {L"FileDescription", &info.FileDescription}, {L"FileVersion", &info.FileVersion},
      {L"InternalName", &info.InternalName},       {L"LegalCopyright", &info.LegalCopyright},
      {L"LegalTradeMarks", &info.LegalTradeMarks}, {L"OriginalFilename", &info.OriginalFilename},
      {L"PrivateBuild", &info.PrivateBuild},       {L"ProductName", &info.ProductName},
      {L"ProductVersion", &info.ProductVersion},   {L"SpecialBuild", &info.SpecialBuild},
  };
  for (const auto& [name, value] : fields) sink.AddLine(L"\t" + std::wstring(name) + L":\t" + EscapeControls(*value));
  sink.AddLine(L"");
}

namespace {

constexpr DWORD TextPieceSize = 64 * 1024;

// The bytes up to a UTF-8 sequence the end cuts short: a sequence's first
// byte is no continuation byte (10xxxxxx), and tells the sequence's length.
size_t WholeUtf8Length(std::string_view bytes) {
  // At most three bytes are looked back over, since a sequence is at most four bytes long. For
  // example, a piece ending E2 82 finds the lead E2 at back 2, which needs length 3, so those two
  // bytes wait. If all three final bytes are continuation bytes, the whole is passed on.
  for (size_t back = 1; back <= std::min<size_t>(bytes.size(), 3); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// A text file's bytes decoded a piece at a time: a character the end of a
// piece cuts short waits for the next piece.
class TPieceDecoder {
public:
  explicit TPieceDecoder(TTextEncoding encoding) : FEncoding(encoding) {
    if (encoding != TTextEncoding::Ansi) return;
    CPINFO codePage = {};
    // An ANSI code page that is UTF-8 is cut by the UTF-8 rule, a double-byte code page by walking
    // lead bytes, and any other code page anywhere.
    FAnsiUtf8 = ::GetACP() == CP_UTF8;
    FAnsiDoubleByte = !FAnsiUtf8 && ::GetCPInfo(CP_ACP, &codePage) && codePage.MaxCharSize == 2;
  }

  // The whole characters of what waited and the piece; at the end, all.
  std::wstring Decode(std::string_view piece, bool atEnd) {
    FBytes.append(piece);
    // At the end everything left is decoded, even a cut-short character, so no byte is silently
    // lost.
    const size_t whole = atEnd ? FBytes.size() : WholeLength();
    std::wstring text = DecodeText(std::string_view(FBytes).substr(0, whole), FEncoding);
    FBytes.erase(0, whole);
    return text;
  }

private:
  size_t WholeLength() const {
    const std::string_view bytes = FBytes;
    if (FEncoding == TTextEncoding::Utf16Le || FEncoding == TTextEncoding::Utf16Be) return bytes.size() & ~size_t{1};
    if (FEncoding == TTextEncoding::Utf8 || FAnsiUtf8) return WholeUtf8Length(bytes);
    if (!FAnsiDoubleByte) return bytes.size();
    // A trail byte may have a lead byte's value: only a walk from a
    // character's start tells where the last one begins.
    size_t at = 0;
    while (at < bytes.size()) {
      const size_t next = at + (::IsDBCSLeadByte(static_cast<BYTE>(bytes[at])) ? 2 : 1);
      if (next > bytes.size()) break;
      at = next;
    }
    return at;
  }

  TTextEncoding FEncoding;
  bool FAnsiUtf8 = false;
  bool FAnsiDoubleByte = false;
  std::string FBytes;
};

// Decoded text split into the lines ForEachTextLine gives.
class TLineSplitter {
public:
  // FUse is a reference, so the splitter must not outlive the function it was given.
  explicit TLineSplitter(const std::function<void(const std::wstring& line)>& use) : FUse(use) {}

  void Take(std::wstring_view text) {
    for (size_t at = 0; at < text.size();) {
      // CR LF, LF and CR each end a line; the LF of a CR LF is no line of its own.
      if (FAfterCr && text[at] == L'\n') {
        FAfterCr = false;
        ++at;
        continue;
      }
      FAfterCr = false;
      const size_t end = std::min(text.find_first_of(L"\r\n", at), text.size());
      Append(text.substr(at, end - at));
      if (end == text.size()) return;
      FAfterCr = text[end] == L'\r';
      FUse(FLine);
      FLine.clear();
      // FCut is cleared only at a line's end, so the rest of a cut line is skipped until its
      // break.
      FCut = false;
      at = end + 1;
    }
  }

  void Finish() const {
    // Only text after the last break is given here. A file ending in a line break therefore gives
    // no trailing empty line.
    if (!FLine.empty()) FUse(FLine);
  }

private:
  void Append(std::wstring_view part) {
    if (FCut) return;
    // For example, a 40000-character line keeps its first 32767 characters followed by
    // LineCutMark.
    if (FLine.size() + part.size() <= LongestTextLine) {
      FLine += part;
      return;
    }
    FLine += part.substr(0, LongestTextLine - FLine.size());
    FLine += LineCutMark;
    FCut = true;
  }

  const std::function<void(const std::wstring& line)>& FUse;
  std::wstring FLine;
  bool FAfterCr = false;
  bool FCut = false;
};

}  // namespace

EReportError ReadError(const std::wstring& path, DWORD code) {
  return EReportError(L"\"" + path + L"\" could not be read: " + SystemErrorText(code), code);
}

void ForEachTextLine(const std::wstring& path, const std::function<void(const std::wstring& line)>& use) {
  // The sharing flags let the file be read while another program holds it open for writing or
  // deleting.
  const TFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) throw ReadError(path, ::GetLastError());
  std::string front;  // the bytes read before the byte-order mark can be told
  std::optional<TPieceDecoder> decoder;
  TLineSplitter lines(use);
  std::vector<char> piece(TextPieceSize);
  // The loop ends only after a read that returns no bytes, and that pass calls Decode with atEnd
  // so the held-back bytes come out.
  for (bool atEnd = false; !atEnd;) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), piece.data(), TextPieceSize, &got, nullptr)) throw ReadError(path, ::GetLastError());
    atEnd = got == 0;
    std::string_view bytes(piece.data(), got);
    if (!decoder) {
      front.append(bytes);
      // The longest mark is three bytes.
      if (front.size() < 3 && !atEnd) continue;
      const TByteOrderMark mark = ReadByteOrderMark(front);
      decoder.emplace(mark.Encoding);
      // Once the mark is known, front holds the current piece as well, so decoding starts just
      // past the mark.
      bytes = std::string_view(front).substr(mark.Size);
    }
    lines.Take(decoder->Decode(bytes, atEnd));
  }
  lines.Finish();
}

std::vector<std::wstring> LoadTextLines(const std::wstring& path) {
  // Every line is held in memory at once, unlike ForEachTextLine.
  std::vector<std::wstring> lines;
  ForEachTextLine(path, [&](const std::wstring& line) { lines.push_back(line); });
  return lines;
}

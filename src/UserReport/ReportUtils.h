#pragma once
// What every section of the system report shares: the line sink, the
// places it looks at, the one way a registry string is read, the three
// registry writers and the file information block.
//
// Every text a line takes from the machine (a registry name or data, a file
// name or line, a shortcut's target, a process's command line) is written
// through EscapeControls: CR, LF and TAB as \r, \n, \t, any other control
// character as \xNN. The report's own TABs and line breaks are then the
// only ones, and no entry can make a line that reads as the report's. Its
// headings begin at column 0; a line that begins with such a text is an
// OutsideLine, indented under its heading, so none reads as one.
#include "common/Win32Error.h"
#include "registry/Registryx86x64.h"
#include "scan/CommandLine.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

// Appends a new line (newLine true) or text to the end of the last line.
// A text may hold line breaks; it stays one entry of the sink.
using TAddLine = std::function<void(const std::wstring& text, bool newLine)>;

// A sink over a list of lines.
TAddLine AppendTo(std::vector<std::wstring>& lines);

// The folders the report reads, without trailing backslashes. A test gives
// folders of its own; the report proper asks the system and the shell.
struct TReportFolders {
  std::wstring Windows;
  std::wstring System;
  std::wstring Startup;        // the current user's Startup folder
  std::wstring CommonStartup;  // all users' Startup folder
  std::wstring CommonAppData;  // where the helper programs write their output
  static TReportFolders FromSystem();
};

// The sink and the places, handed to every section, and what the report
// learnt of files so far.
class TReportSink {
public:
  explicit TReportSink(TAddLine addLine, TReportFolders folders = TReportFolders::FromSystem());
  void AddLine(const std::wstring& text, bool newLine = true) const { FAddLine(text, newLine); }
  const TReportFolders& Folders() const noexcept { return FFolders; }
  // FileMd5 of the path, computed once per report for each file, whatever
  // names it (another case, "." or "..", a hard link): one program named by
  // many entries, and a large one, is read once.
  const std::wstring& FileDigest(const std::wstring& path) const;
  // What the command starts, read as the scan reads it, in the report's folders.
  TCommandReading ReadCommand(const std::wstring& command) const;

private:
  // A file as its volume knows it; where that cannot be read, its name as
  // the system folds names.
  struct TFileIdentity {
    uint32_t VolumeSerialNumber;
    uint64_t FileIndex;
    auto operator<=>(const TFileIdentity&) const = default;
  };
  using TFileKey = std::variant<TFileIdentity, std::wstring>;
  static TFileKey FileKey(const std::wstring& path);

  TAddLine FAddLine;
  TReportFolders FFolders;
  mutable TFileExistence FFiles;
  mutable std::map<TFileKey, std::wstring> FDigests;
  mutable std::unordered_map<std::wstring, const std::wstring*> FDigestsByName;  // into FDigests
};

// A failure a section cannot write around (a hosts file that cannot be
// read); the report writes one line naming it and goes on.
class EReportError : public EUserError {
public:
  using EUserError::EUserError;
};

// "\"<path>\" could not be read: Error #..." with the system's code kept.
EReportError ReadError(const std::wstring& path, DWORD code);

// "HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKCC", "HKDD"; empty for any other value.
std::wstring RootAbbreviation(uint32_t root);

// What the report shows of a value. String and binary kinds give their
// UTF-16 text as stored, without a terminating null and without expanding
// references; a value of any other kind its readable form with its kind
// beside it, "7 (REG_DWORD)", which names no file: one odd value never ends
// the report, nor reads like a text.
struct TReportText {
  std::wstring Text;
  bool IsString = true;
};
TReportText ReportText(const TRegistryValue& value);
// The one rule by which the report reads a registry string: read access, in
// the view given, else this program's own (a 32-bit program sees the 32-bit
// view); key or value missing gives the empty text. An empty valueName names
// the key's default value.
TReportText ReadRegistryText(TRootKey root, const std::wstring& key, const std::wstring& valueName,
                             TRegistryView view = 0);
// The value's type and data as the view sees them; empty when key or value is missing.
std::optional<TRegistryValue> ReadReportValue(TRootKey root, const std::wstring& key, const std::wstring& valueName,
                                              TRegistryView view = 0);
// Opened for reading in the view; empty when it does not open.
std::optional<TRegistryKey> OpenReportKey(TRootKey root, const std::wstring& key, TRegistryView view = 0);
bool ReportKeyExists(TRootKey root, const std::wstring& key, TRegistryView view = 0);
// In the order the registry enumerates them; empty for a missing key.
std::vector<std::wstring> ReportSubkeyNames(TRootKey root, const std::wstring& key, TRegistryView view = 0);
std::vector<std::wstring> ReportValueNames(TRootKey root, const std::wstring& key, TRegistryView view = 0);

// On 64-bit Windows the two registry views keep some keys apart (most of
// HKLM\Software and the class registrations), so that 32-bit programs'
// entries live beside the 64-bit ones. A section shows this program's view;
// the entries that only the other view holds follow its own lines, the first
// line of each marked with its view.
struct TOtherView {
  TRegistryView View;
  std::wstring Mark;  // a TAB and "[32-bit view]" or "[64-bit view]"
};
// The other view, when it holds root\key apart from this program's view;
// none for a key both views share, one the other view lacks, and on 32-bit Windows.
std::optional<TOtherView> OtherViewOf(TRootKey root, const std::wstring& key);
// Whether the list holds the name, compared as the registry compares names.
bool ContainsName(const std::vector<std::wstring>& names, const std::wstring& name);
// The names of `there` that `here` lacks, in their order.
std::vector<std::wstring> NamesMissingFrom(const std::vector<std::wstring>& here, std::vector<std::wstring> there);

// "\t" root abbreviation "\" key, then per value "\tValue:\t" name, "\tData:\t"
// text and the value's file information; nothing for a missing or empty key.
void WriteRegistryValues(TRootKey root, const std::wstring& key, const TReportSink& sink);
// The same for the values that only the other view holds (by name and data),
// the header and each "Value:" line marked; nothing where OtherViewOf has none.
void WriteOtherViewValues(TRootKey root, const std::wstring& key, const TReportSink& sink);
// One "\tMultiStrData:\t" line per string of a list value (multi-string,
// string, expandable or binary data split at nulls, up to the first empty
// string); a value of another kind gives one line with its readable form.
void WriteMultiString(TRootKey root, const std::wstring& key, const std::wstring& valueName, const TReportSink& sink);
// One "\tKey:\t" line per subkey; nothing for a missing key.
void WriteSubkeyNames(TRootKey root, const std::wstring& key, const TReportSink& sink);

// The line that shows a text from outside (a file's line, a name the
// registry or the system gives) at its start: escaped (EscapeControls) and
// indented, so that it can neither end the line nor pass for a heading. An
// empty text gives an empty line.
std::wstring OutsideLine(std::wstring_view text);

// Every occurrence of a non-empty part, left to right, replaced; a
// replacement is not searched again.
void ReplaceAll(std::wstring& text, const std::wstring& part, const std::wstring& replacement);
// The file information block of the program a text (path or command line)
// names, found as the command-line reader finds it: its path, size, MD5 and
// version strings, or "File: <path> not found" (the path in lower case,
// without "system32\\"); nothing for an empty text. A file that cannot be
// opened (locked, denied) gets an empty MD5.
void WriteFileInfo(const std::wstring& text, const TReportSink& sink);
// The same for what was read from the registry; nothing for data that is no string.
void WriteFileInfo(const TReportText& text, const TReportSink& sink);

// The most characters ForEachTextLine gives of a line: as many as the
// longest path or command line Windows takes, so whatever a file names
// fits whole, while a line of any length costs at most this much memory.
constexpr size_t LongestTextLine = 32767;
// What follows the first LongestTextLine characters of a longer line.
constexpr std::wstring_view LineCutMark = L" [line too long, cut here]";

// The file's lines, its byte-order mark deciding the encoding (UTF-16 LE or
// BE, UTF-8), else the ANSI code page; CR LF, LF and CR all end a line. A
// longer line than LongestTextLine is cut there and marked (LineCutMark);
// its rest is read past, not kept. Read a piece at a time, so a file of any
// size costs little memory and time in proportion to its size.
// EReportError when the file cannot be read.
void ForEachTextLine(const std::wstring& path, const std::function<void(const std::wstring& line)>& use);
// The same lines, all at once, for files that are small by nature.
std::vector<std::wstring> LoadTextLines(const std::wstring& path);

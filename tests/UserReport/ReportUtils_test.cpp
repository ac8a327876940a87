/*
 * Tests the report helpers against a TReportMachine. Covered are the names of numeric root handles
 * and registry values read as text. Value listings must attach file information for the files they
 * name. Multi-string and subkey listings, file lookup and digests, and the per-sink digest cache
 * follow, then this test program's version strings. Last comes the chunked text loader, across
 * encodings, line breaks, piece boundaries and the line length limit. Each test plants its own
 * keys and files, then compares Joined output.
 */
#include "UserReport/ReportUtils.h"

#include "ReportMachine.h"
#include "UserReport/MD5File.h"
#include "common/TextCodec.h"
#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::wstring>;

std::wstring OwnPath() {
  wchar_t path[MAX_PATH];
  // GetModuleFileNameW returns the number of characters copied, not counting the terminating null.
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, length);
}

// These are the uppercase hex digests the tests expect for files holding "abc" and "xyz".
constexpr const wchar_t* AbcMd5 = L"900150983CD24FB0D6963F7D28E17F72";
constexpr const wchar_t* XyzMd5 = L"D16FB36F0911F878998C136191AF705E";

TEST(ReportUtilsTest, RootAbbreviations) {
  // The values 0x80000000 to 0x80000006 are the predefined root handles in order. The next value,
  // values below the range and zero all give an empty abbreviation.
  const std::pair<uint32_t, const wchar_t*> cases[] = {
      {0x80000000, L"HKCR"}, {0x80000001, L"HKCU"}, {0x80000002, L"HKLM"}, {0x80000003, L"HKU"}, {0x80000004, L"HKPD"},
      {0x80000005, L"HKCC"}, {0x80000006, L"HKDD"}, {0x80000007, L""},     {0x7FFFFFFF, L""},    {0, L""},
  };
  for (const auto& [root, abbreviation] : cases) EXPECT_EQ(RootAbbreviation(root), abbreviation) << root;
}

TEST(ReportUtilsTest, RegistryTextOfEveryKind) {
  TReportMachine machine;
  const std::wstring key = L"Software\\Report";
  // An empty value name addresses the key's default value.
  machine.SetString(HKEY_LOCAL_MACHINE, key, L"", L"default");
  machine.SetString(HKEY_LOCAL_MACHINE, key, L"expand", L"%SystemRoot%\\x.exe", REG_EXPAND_SZ);
  // The 6 bytes are three wide characters with no terminating null, so the reader must stop at the
  // stored size.
  machine.SetValue(HKEY_LOCAL_MACHINE, key, L"binary", REG_BINARY, L"bin", 6);  // no terminating null
  machine.SetDword(HKEY_LOCAL_MACHINE, key, L"number", 42);
  const struct {
    const wchar_t* Key;
    const wchar_t* Value;
    const wchar_t* Text;
    bool IsString;
  } cases[] = {
      {L"Software\\Report", L"", L"default", true},
      {L"Software\\Report", L"expand", L"%SystemRoot%\\x.exe", true},  // never expanded
      {L"Software\\Report", L"binary", L"bin", true},
      // Readable instead of ending the report, and not mistaken for a text.
      {L"Software\\Report", L"number", L"42 (REG_DWORD)", false},
      {L"Software\\Report", L"missing", L"", true},
      {L"Software\\Missing", L"", L"", true},
  };
  for (const auto& c : cases) {
    const TReportText text = ReadRegistryText(TRootKey::LocalMachine, c.Key, c.Value);
    EXPECT_EQ(text.Text, c.Text) << c.Value;
    EXPECT_EQ(text.IsString, c.IsString) << c.Value;
  }
}

TEST(ReportUtilsTest, RegistryValuesWithTheirFiles) {
  TReportMachine machine;
  const std::wstring program = machine.WriteFile(L"app.exe", "abc");
  const std::wstring run = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  // The data is a quoted path followed by arguments; the writer must pick out the quoted path to
  // add that file's block.
  machine.SetString(HKEY_CURRENT_USER, run, L"App", L"\"" + program + L"\" /background");
  machine.SetDword(HKEY_CURRENT_USER, run, L"Odd", 7);
  machine.CreateKey(HKEY_CURRENT_USER, L"Software\\Empty");

  WriteRegistryValues(TRootKey::CurrentUser, run, machine.Sink());
  // Expected: one header line with the HKCU prefix, then Value and Data lines per value, with
  // App's file block right after its data.
  TLines expected = {L"\tHKCU\\" + run, L"\tValue:\tApp", L"\tData:\t\"" + program + L"\" /background"};
  for (const std::wstring& line : FileInfoBlock(program, L"3", AbcMd5)) expected.push_back(line);
  // A number names no file: no file information is looked up for it.
  for (const wchar_t* line : {L"\tValue:\tOdd", L"\tData:\t7 (REG_DWORD)"}) expected.push_back(line);
  EXPECT_EQ(Joined(machine.Lines), Joined(expected));

  machine.Lines.clear();
  WriteRegistryValues(TRootKey::CurrentUser, L"Software\\Empty", machine.Sink());
  WriteRegistryValues(TRootKey::CurrentUser, L"Software\\Missing", machine.Sink());
  // Both calls must leave Lines empty.
  EXPECT_EQ(Joined(machine.Lines), L"") << "an empty or missing key writes no header";
}

TEST(ReportUtilsTest, MultiStringsOfEveryKind) {
  TReportMachine machine;
  const std::wstring key = L"System\\Lists";
  // The double null ends the list, so "after the end" must not be listed; sizeof includes the
  // literal's final null as well.
  const wchar_t multi[] = L"autocheck autochk *\0second\0\0after the end\0";
  machine.SetValue(HKEY_LOCAL_MACHINE, key, L"multi", REG_MULTI_SZ, multi, sizeof multi);
  machine.SetString(HKEY_LOCAL_MACHINE, key, L"single", L"one");
  machine.SetDword(HKEY_LOCAL_MACHINE, key, L"number", 3);
  const struct {
    const wchar_t* Value;
    const wchar_t* Lines;
  } cases[] = {
      {L"multi", L"\tMultiStrData:\tautocheck autochk *\n\tMultiStrData:\tsecond\n"},
      {L"single", L"\tMultiStrData:\tone\n"},
      {L"number", L"\tMultiStrData:\t3 (REG_DWORD)\n"},
      {L"missing", L""},
  };
  for (const auto& c : cases) {
    machine.Lines.clear();
    WriteMultiString(TRootKey::LocalMachine, key, c.Value, machine.Sink());
    EXPECT_EQ(Joined(machine.Lines), c.Lines) << c.Value;
  }
}

TEST(ReportUtilsTest, SubkeyNames) {
  TReportMachine machine;
  machine.CreateKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\SafeBoot\\Minimal\\alpha");
  machine.CreateKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\SafeBoot\\Minimal\\beta");
  WriteSubkeyNames(TRootKey::LocalMachine, L"SYSTEM\\SafeBoot\\Minimal", machine.Sink());
  WriteSubkeyNames(TRootKey::LocalMachine, L"SYSTEM\\SafeBoot\\Network", machine.Sink());
  // The missing Network key adds nothing, so only Minimal's two subkeys appear.
  EXPECT_EQ(Joined(machine.Lines), L"\tKey:\talpha\n\tKey:\tbeta\n");
}

TEST(ReportUtilsTest, FileInformationOfPlacedFiles) {
  TReportMachine machine;
  const TReportFolders& folders = machine.Folders();
  const std::wstring driver = machine.WriteFile(L"Windows\\system32\\drivers\\tcpip.sys", "abc");
  const std::wstring shell = machine.WriteFile(L"Windows\\explorer.exe", "abc");
  const std::wstring empty = machine.WriteFile(L"empty.dll", "");
  ::SetEnvironmentVariableW(L"PATHMENDER_REPORT_WINDOWS", folders.Windows.c_str());
  const struct {
    std::wstring Text;
    TLines Lines;
  } cases[] = {
      {L"system32\\drivers\\tcpip.sys", FileInfoBlock(folders.System + L"\\drivers\\tcpip.sys", L"3", AbcMd5)},
      {L"explorer.exe", FileInfoBlock(folders.Windows + L"\\explorer.exe", L"3", AbcMd5)},
      {L"%PATHMENDER_REPORT_WINDOWS%\\explorer.exe", FileInfoBlock(shell, L"3", AbcMd5)},
      {empty, FileInfoBlock(empty, L"0", L"D41D8CD98F00B204E9800998ECF8427E")},
      {L"C:\\Temp\\Gone.EXE", {L"File: c:\\temp\\gone.exe not found"}},
      {folders.Windows,
       {L"File: " +
        [&] {
          std::wstring lower = folders.Windows;
          for (wchar_t& ch : lower) ch = static_cast<wchar_t>(std::towlower(ch));
          return lower;
        }() +
        L" not found"}},  // a folder is no file
      {L"", {}},
  };
  for (const auto& c : cases) {
    machine.Lines.clear();
    WriteFileInfo(c.Text, machine.Sink());
    EXPECT_EQ(Joined(machine.Lines), Joined(c.Lines)) << c.Text;
  }
  // The returned path and the resolved path have the same spelling, so the comparisons above test
  // resolution rather than formatting.
  EXPECT_EQ(driver, folders.System + L"\\drivers\\tcpip.sys");
  ::SetEnvironmentVariableW(L"PATHMENDER_REPORT_WINDOWS", nullptr);
}

TEST(ReportUtilsTest, LockedFileKeepsItsBlockWithAnEmptyDigest) {
  TReportMachine machine;
  const std::wstring locked = machine.WriteFile(L"locked.exe", "abc");
  // Share mode 0 denies others all access. The block is still written with size 3 but with an
  // empty MD5.
  TFileHandle holder(::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  WriteFileInfo(locked, machine.Sink());
  EXPECT_EQ(Joined(machine.Lines), Joined(FileInfoBlock(locked, L"3", L"")));
}

// The file changes after its first digest: a name that has it read again
// gives the new digest.
TEST(ReportUtilsTest, OneFileIsReadOnceWhateverNamesIt) {
  TReportMachine machine;
  const std::wstring folder = machine.Folders().Windows;
  const std::wstring program = machine.WriteFile(L"Windows\\big.exe", "abc");
  const std::wstring link = folder + L"\\link.exe";
  // The hard link names the same file under a second path.
  ASSERT_TRUE(::CreateHardLinkW(link.c_str(), program.c_str(), nullptr)) << ::GetLastError();
  const TReportSink sink = machine.Sink();
  // This first digest is kept by the sink for later lookups.
  ASSERT_EQ(sink.FileDigest(program), AbcMd5);
  machine.WriteFile(L"Windows\\big.exe", "xyz");
  ASSERT_EQ(FileMd5(program), XyzMd5) << "the file was not written over";
  // The dot path, the dot-dot path and the hard link all still give the first digest. So the sink
  // recognizes the same file under every name and does not read it again.
  for (const std::wstring& name : {folder + L"\\.\\big.exe", folder + L"\\system32\\..\\big.exe", link})
    EXPECT_EQ(sink.FileDigest(name), AbcMd5) << name;
  // A different file with equal content is digested on its own, which gives the new value.
  EXPECT_EQ(sink.FileDigest(machine.WriteFile(L"Windows\\other.exe", "xyz")), XyzMd5) << "another file is its own";
}

TEST(ReportUtilsTest, VersionStringsInTheBlock) {
  TReportMachine machine;
  WriteFileInfo(OwnPath(), machine.Sink());
  // The block has the 17-line shape of FileInfoBlock, so index 4 is the first version key,
  // CompanyName. Indexes 12 and 14 are PrivateBuild and ProductVersion, and an absent string shows
  // an empty value.
  ASSERT_EQ(machine.Lines.size(), 17u) << Joined(machine.Lines);
  EXPECT_EQ(machine.Lines[4], L"\tCompanyName:\tBeispiel GmbH");
  EXPECT_EQ(machine.Lines[5], L"\tCopyright:\tAlte Rechte");
  EXPECT_EQ(machine.Lines[8], L"\tInternalName:\tuserreport_tests");
  EXPECT_EQ(machine.Lines[12], L"\tPrivateBuild:\t");
  EXPECT_EQ(machine.Lines[14], L"\tProductVersion:\t1.2");
}

// The reader takes the file in pieces of 64 KiB; the cases put line breaks,
// characters and long lines across the first piece's end.
TEST(ReportUtilsTest, TextFileLinesInEveryEncodingEndingAndLength) {
  TReportMachine machine;
  constexpr size_t Piece = 64 * 1024;
  // Cases placed across the first piece's end (64 KiB) compute their filler from full.size(), so
  // the boundary lands where each case needs it.
  const std::string full(LongestTextLine, 'a');  // a line at the limit, with its LF half a piece
  const std::wstring wideFull(LongestTextLine, L'a');
  // A line longer than LongestTextLine is cut to that length with LineCutMark appended, whatever
  // its length.
  const std::wstring cut = wideFull + std::wstring(LineCutMark);
  // In "cr and lf in two pieces" the bytes before the CR come to full.size() + 1 + (Piece -
  // full.size() - 2) = Piece - 1. So CR is the first piece's last byte and LF starts the second,
  // yet they still count as one break.
  const auto filled = [](size_t size, char c) { return std::string(size, c); };
  // In the UTF-8 cases the 3-byte mark takes the place of part of the filler. With -5 the
  // character starts at the first piece's last byte, so 1 of its bytes is in the first piece. With
  // -6 it starts one byte earlier, so 2 of its bytes are.
  const auto wide = [](size_t size, wchar_t c) { return std::wstring(size, c); };
  const struct {
    const char* Name;
    std::string Bytes;
    TLines Lines;
  } cases[] = {
      {"empty", "", {}},
      {"crlf, lf and cr", "a\r\nb\nc\rd\r\re\n\nf", {L"a", L"b", L"c", L"d", L"", L"e", L"", L"f"}},
      {"a last line break ends no more lines", "a\r\n\r\n", {L"a", L""}},
      {"ansi", "caf\xE9\r\n", {AnsiToWide("caf\xE9")}},
      {"utf8", "\xEF\xBB\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\r\n", {L"\u00E9\u20AC\U0001F600"}},
      {"utf16",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0\r\0\n\0b\0",
                   14),
       {L"a", L"", L"b"}},
      {"utf16be", std::string("\xFE\xFF\0x\0\r\0y", 8), {L"x", L"y"}},
      {"an odd last byte of utf16 left out",
       std::string("\xFF\xFE"
                   "a\0b",
                   5),
       {L"a"}},
      {"at the limit and one above", full + "\n" + full + "a\r\nb", {wideFull, cut, L"b"}},
      {"a line of many pieces", filled(3 * Piece, 'a') + "\r\nb\r\n", {cut, L"b"}},
      {"a long last line", "b\n" + filled(Piece + 1, 'a'), {L"b", cut}},
      {"cr and lf in two pieces",
       full + "\n" + filled(Piece - full.size() - 2, 'b') + "\r\nc",
       {wideFull, wide(Piece - full.size() - 2, L'b'), L"c"}},
      {"a line across two pieces",
       full + "\n" + filled(Piece - full.size() - 100, 'b') + "\n" + filled(1000, 'c'),
       {wideFull, wide(Piece - full.size() - 100, L'b'), wide(1000, L'c')}},
      {"utf8 of two bytes across two pieces",
       "\xEF\xBB\xBF" + full + "\n" + filled(Piece - full.size() - 5, 'b') + "\xC3\xA9\nc",
       {wideFull, wide(Piece - full.size() - 5, L'b') + L"\u00E9", L"c"}},
      {"utf8 of four bytes cut after one",
       "\xEF\xBB\xBF" + full + "\n" + filled(Piece - full.size() - 5, 'b') + "\xF0\x9F\x98\x80",
       {wideFull, wide(Piece - full.size() - 5, L'b') + L"\U0001F600"}},
      {"utf8 of three bytes cut after two",
       "\xEF\xBB\xBF" + full + "\n" + filled(Piece - full.size() - 6, 'b') + "\xE2\x82\xAC",
       {wideFull, wide(Piece - full.size() - 6, L'b') + L"\u20AC"}},
      {"utf16 cr and lf in two pieces",
       std::string("\xFF\xFE", 2) +
           [] {
             std::string bytes;
             // The 2-byte mark plus (Piece / 2 - 2) two-byte units fill Piece - 2 bytes, so the CR
             // unit ends the first piece and the LF unit opens the next.
             for (size_t i = 0; i < Piece / 2 - 2; ++i) bytes += std::string("a\0", 2);
             return bytes + std::string("\r\0\n\0b\0", 6);
           }(),
       {wide(Piece / 2 - 2, L'a'), L"b"}},
  };
  for (const auto& c : cases) {
    // Each case gets its own file named after it, so a failure points to its bytes.
    const std::wstring path = machine.WriteFile(std::wstring(c.Name, c.Name + std::strlen(c.Name)) + L".txt", c.Bytes);
    EXPECT_EQ(Joined(LoadTextLines(path)), Joined(c.Lines)) << c.Name;
  }
  // A missing file raises EReportError rather than giving an empty list.
  EXPECT_THROW(LoadTextLines(machine.Folders().Windows + L"\\missing.txt"), EReportError);
}

}  // namespace

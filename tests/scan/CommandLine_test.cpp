/*
 * Checks how TCommandLineReader reads a command line into the program it starts and, for rundll32,
 * regsvr32, script hosts, mshta, PowerShell, cmd and explorer, the file that host runs. Each file
 * carries a verdict from TFileExistence: exists, gone or cannot judge. The fixture fills a temp
 * folder with real files and folders and points PATHMENDER_TEST_DIR at it, so expansion of
 * environment variables is tested too. TearDown clears the variable again. Results are compared as
 * "verdict path" text, so a failure shows both verdict and path; GoneFile, the working folder and
 * App Paths lookups are checked on top.
 */
#include "common/KnownFolders.h"
#include "scan/CommandLine.h"

#include "registry/FileSystemViews.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Short names keep the case table readable.
constexpr auto Exists = TFileVerdict::Exists;
constexpr auto Gone = TFileVerdict::Gone;
constexpr auto Unjudged = TFileVerdict::CannotJudge;

// Any verdict other than Exists or Gone is named "cannot judge".
std::string VerdictName(TFileVerdict verdict) {
  return verdict == Exists ? "exists" : verdict == Gone ? "gone" : "cannot judge";
}

// The qualified ::Shown is the global one for a path. Inside this namespace, the optional overload
// below hides it from unqualified lookup.
std::string Named(TFileVerdict verdict, const std::wstring& path) { return VerdictName(verdict) + " " + ::Shown(path); }

// A missing file reads as "none", the same default that TCase gives Hosted.
std::string Shown(const std::optional<TNamedFile>& file) { return file ? Named(file->Verdict, file->Path) : "none"; }

// A drive letter no volume answers to now, as an unplugged disk's.
wchar_t AbsentDrive() {
  // Letters are tried from Y down to E, and the first one with its bit clear in the drive mask
  // wins; Y tests bit 24, for example. A to D are never chosen, and 0 comes back when every letter
  // is in use, which the test asserts against.
  const DWORD drives = ::GetLogicalDrives();
  for (wchar_t letter = L'Y'; letter > L'D'; --letter)
    if ((drives & (1u << (letter - L'A'))) == 0) return letter;
  return 0;
}

class CommandLineTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each file gets the content "x". A name with a backslash first gets its single parent folder
    // created, e.g. "My App".
    for (const wchar_t* file : {L"app.exe", L"tool.exe", L"job.bat", L"x.dll", L"script.vbs", L"s.ps1",
                                L"pwsh.exe", L"powershell.exe", L"My App\\run.exe"}) {
      const std::wstring path(file);
      if (path.find(L'\\') != std::wstring::npos)
        ::CreateDirectoryW((Dir + path.substr(0, path.find(L'\\'))).c_str(), nullptr);
      Folder.WriteFile(path, "x");
    }
    ::CreateDirectoryW((Dir + L"docs").c_str(), nullptr);
    ::CreateDirectoryW((Dir + L"sub folder").c_str(), nullptr);
    ::SetEnvironmentVariableW(L"PATHMENDER_TEST_DIR", Dir.substr(0, Dir.size() - 1).c_str());
  }
  void TearDown() override { ::SetEnvironmentVariableW(L"PATHMENDER_TEST_DIR", nullptr); }

  TTempFolder Folder;
  // Folder is declared first, so its path exists when Dir copies it. Reader is likewise built
  // after Files.
  const std::wstring Dir = Folder.Path();  // ends with a backslash
  TFileExistence Files;
  TCommandLineReader Reader{Files};
};

// Each command's program, the file its host runs, and their verdicts.
TEST_F(CommandLineTest, ProgramsAndHostedFiles) {
  const std::wstring system = WindowsFolder() + L"\\System32\\";
  // A unique name keeps any real file in System32 or on the path from matching it.
  const std::wstring goneName = L"pm-gone-" + UniqueTestName();
  const wchar_t absent = AbsentDrive();
  ASSERT_NE(absent, 0);
  // The absent drive makes a path with a well-formed shape whose volume cannot be looked at.
  const std::wstring absentPath = std::wstring(1, absent) + L":\\Tools\\app.exe";
  std::wstring ManyArguments;  // thousands of blanks are no reason to look thousands of times
  for (int i = 0; i < 5000; ++i) ManyArguments += L" x";
  struct TCase {
    std::wstring Command;
    std::string Program;
    // Cases without a host leave Hosted at "none".
    std::string Hosted = "none";
  };
  // Some cases to note: an unclosed quote takes the rest of the line, switches included ("gone.exe
  // /x"). An unquoted folder with a space still yields the whole path. A bare name keeps the
  // command's casing (NOTEPAD.exe). "cmd /c del" yields the unjudgeable name "del". A host's name
  // as an argument of another program is not read as a host.
  const TCase cases[] = {
      // The program, quoted or not, with its switches.
      {Dir + L"app.exe", Named(Exists, Dir + L"app.exe")},
      {Dir + L"app.exe /silent", Named(Exists, Dir + L"app.exe")},
      {L"\"" + Dir + L"app.exe\" /silent", Named(Exists, Dir + L"app.exe")},
      {L"\"" + Dir + L"Gone App\\upd.exe\" /silent", Named(Gone, Dir + L"Gone App\\upd.exe")},
      {Dir + L"Gone App\\upd.exe /silent", Named(Gone, Dir + L"Gone App\\upd.exe")},
      {Dir + L"gone.exe -q", Named(Gone, Dir + L"gone.exe")},
      {Dir + L"gone /background", Named(Gone, Dir + L"gone")},
      {Dir + L"My App\\run.exe %1 --flag", Named(Exists, Dir + L"My App\\run.exe")},
      {Dir + L"app.exe" + ManyArguments, Named(Exists, Dir + L"app.exe")},
      // Without an extension: .exe, .com, .bat, ... are tried, also before a switch.
      {Dir + L"My App\\run -q", Named(Exists, Dir + L"My App\\run.exe")},
      {Dir + L"tool /background", Named(Exists, Dir + L"tool.exe")},
      {Dir + L"job", Named(Exists, Dir + L"job.bat")},
      {L"%PATHMENDER_TEST_DIR%\\tool", Named(Exists, Dir + L"tool.exe")},
      {L"%PATHMENDER_TEST_DIR%\\gone.exe", Named(Gone, Dir + L"gone.exe")},
      // An unclosed quote runs to the end.
      {L"\"" + Dir + L"My App\\run.exe", Named(Exists, Dir + L"My App\\run.exe")},
      {L"\"" + Dir + L"gone.exe /x", Named(Gone, Dir + L"gone.exe /x")},
      // The system's own ways of writing a path.
      {L"\\\\?\\" + Dir + L"gone.exe", Named(Gone, Dir + L"gone.exe")},
      {L"\\??\\" + Dir + L"app.exe -k", Named(Exists, Dir + L"app.exe")},
      {L"\\SystemRoot\\System32\\notepad.exe", Named(Exists, WindowsFolder() + L"\\System32\\notepad.exe")},
      {L"system32\\drivers\\" + goneName + L".sys", Named(Gone, WindowsFolder() + L"\\system32\\drivers\\" + goneName + L".sys")},
      // A bare name: System32, the Windows folder, the path.
      {L"notepad.exe", Named(Exists, system + L"notepad.exe")},
      {L"NOTEPAD /p x.txt", Named(Exists, system + L"NOTEPAD.exe")},
      {goneName + L".exe /x", Named(Gone, goneName + L".exe")},
      // Cannot judge: network, URL, an absent drive, a relative path.
      {L"\\\\server\\share\\app.exe /x", Named(Unjudged, L"\\\\server\\share\\app.exe")},
      {L"http://example.com/app.exe", Named(Unjudged, L"http://example.com/app.exe")},
      {absentPath + L" /x", Named(Unjudged, absentPath)},
      {L"Tools\\app.exe", Named(Unjudged, L"Tools\\app.exe")},
      {L"", Named(Unjudged, L"")},
      // A floppy in capitals stays gone without a look.
      {L"A:\\setup.exe", Named(Gone, L"A:\\setup.exe")},
      // rundll32 and regsvr32: the module.
      {L"rundll32.exe " + Dir + L"gone.dll,Start", Named(Exists, system + L"rundll32.exe"), Named(Gone, Dir + L"gone.dll")},
      {L"RunDll32 " + Dir + L"x.dll,Start", Named(Exists, system + L"RunDll32.exe"), Named(Exists, Dir + L"x.dll")},
      {L"rundll32.exe shell32.dll,Control_RunDLL", Named(Exists, system + L"rundll32.exe"), Named(Exists, system + L"shell32.dll")},
      {L"rundll32.exe \"" + Dir + L"sub folder\\gone.dll\",Start", Named(Exists, system + L"rundll32.exe"),
       Named(Gone, Dir + L"sub folder\\gone.dll")},
      {L"rundll32.exe " + Dir + L"x,Start", Named(Exists, system + L"rundll32.exe"), Named(Exists, Dir + L"x")},
      {L"rundll32.exe " + absentPath + L",Start", Named(Exists, system + L"rundll32.exe"), Named(Unjudged, absentPath)},
      {L"regsvr32 /s /i:\"a b\" " + Dir + L"gone.dll", Named(Exists, system + L"regsvr32.exe"), Named(Gone, Dir + L"gone.dll")},
      {L"regsvr32.exe /s", Named(Exists, system + L"regsvr32.exe")},
      // Script hosts: the first argument that is not the host's own.
      {L"wscript.exe //B \"" + Dir + L"gone.vbs\"", Named(Exists, system + L"wscript.exe"), Named(Gone, Dir + L"gone.vbs")},
      {L"wscript //B //NoLogo " + Dir + L"script.vbs arg", Named(Exists, system + L"wscript.exe"),
       Named(Exists, Dir + L"script.vbs")},
      {L"cscript.exe " + Dir + L"gone.js", Named(Exists, system + L"cscript.exe"), Named(Gone, Dir + L"gone.js")},
      {L"wscript.exe script.vbs", Named(Exists, system + L"wscript.exe"), Named(Unjudged, L"script.vbs")},
      // mshta runs a file; URLs and inline script are left alone.
      {L"mshta \"" + Dir + L"gone.hta\"", Named(Exists, system + L"mshta.exe"), Named(Gone, Dir + L"gone.hta")},
      {L"mshta http://example.com/x.hta", Named(Exists, system + L"mshta.exe")},
      {L"mshta vbscript:Execute(\"CreateObject(\"\"WScript.Shell\"\")\")", Named(Exists, system + L"mshta.exe")},
      {L"mshta.exe javascript:alert(1)", Named(Exists, system + L"mshta.exe")},
      // PowerShell: -File runs a file; -Command is left alone.
      {L"\"" + Dir + L"powershell\" -WindowStyle Hidden -File \"" + Dir + L"gone.ps1\"", Named(Exists, Dir + L"powershell.exe"),
       Named(Gone, Dir + L"gone.ps1")},
      {Dir + L"powershell.exe -ExecutionPolicy Bypass -f " + Dir + L"s.ps1 -x", Named(Exists, Dir + L"powershell.exe"),
       Named(Exists, Dir + L"s.ps1")},
      {Dir + L"powershell.exe -w Hidden -File " + Dir + L"gone.ps1", Named(Exists, Dir + L"powershell.exe"),
       Named(Gone, Dir + L"gone.ps1")},
      {Dir + L"powershell -NoProfile -Command \"& '" + Dir + L"gone.ps1'\"", Named(Exists, Dir + L"powershell.exe")},
      {Dir + L"powershell.exe " + Dir + L"gone.ps1", Named(Exists, Dir + L"powershell.exe")},
      {Dir + L"pwsh.exe " + Dir + L"gone.ps1", Named(Exists, Dir + L"pwsh.exe"), Named(Gone, Dir + L"gone.ps1")},
      // cmd: the command after /c or /k, through start.
      {L"cmd /c start \"\" \"" + Dir + L"gone.exe\"", Named(Exists, system + L"cmd.exe"), Named(Gone, Dir + L"gone.exe")},
      {L"cmd.exe /q /c \"" + Dir + L"gone.exe\" /x", Named(Exists, system + L"cmd.exe"), Named(Gone, Dir + L"gone.exe")},
      {L"cmd /k " + Dir + L"app.exe && echo done", Named(Exists, system + L"cmd.exe"), Named(Exists, Dir + L"app.exe")},
      {L"cmd /c del /q " + Dir + L"x.tmp", Named(Exists, system + L"cmd.exe"), Named(Unjudged, L"del")},
      {L"cmd /c start " + Dir + L"docs", Named(Exists, system + L"cmd.exe"), Named(Exists, Dir + L"docs")},
      {L"cmd /c start /min rundll32 " + Dir + L"gone.dll,Run", Named(Exists, system + L"cmd.exe"),
       Named(Gone, Dir + L"gone.dll")},
      // explorer opens a folder or file.
      {L"explorer \"" + Dir + L"gone folder\"", Named(Exists, system + L"explorer.exe"), Named(Gone, Dir + L"gone folder")},
      {L"explorer.exe " + Dir + L"docs", Named(Exists, system + L"explorer.exe"), Named(Exists, Dir + L"docs")},
      {L"explorer /select," + Dir + L"app.exe", Named(Exists, system + L"explorer.exe"), Named(Exists, Dir + L"app.exe")},
      {L"explorer ::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", Named(Exists, system + L"explorer.exe")},
      // Any other program: the program alone.
      {L"msiexec /x {11111111-2222-3333-4444-555555555555}", Named(Exists, system + L"msiexec.exe")},
      {Dir + L"app.exe rundll32.exe " + Dir + L"gone.dll,Start", Named(Exists, Dir + L"app.exe")},
  };
  for (const auto& c : cases) {
    // Each case checks both the program and the hosted file, and a failure names the command.
    const TCommandReading reading = Reader.Read(c.Command);
    EXPECT_EQ(Shown(reading.Program), c.Program) << ::Shown(c.Command);
    EXPECT_EQ(Shown(reading.Hosted), c.Hosted) << ::Shown(c.Command);
  }
}

// Only a gone file the command needs makes it fail; a file we cannot judge never does.
TEST_F(CommandLineTest, GoneFileIsTheProgramOrWhatTheFoundHostRuns) {
  // A network host cannot be judged, so the gone module it would load is not reported. An unjudged
  // relative script is never reported either.
  struct TCase {
    std::wstring Command;
    std::optional<std::wstring> Gone;
  };
  const TCase cases[] = {
      {L"\"" + Dir + L"gone.exe\" /x", Dir + L"gone.exe"},
      {L"rundll32.exe " + Dir + L"gone.dll,Start", Dir + L"gone.dll"},
      {L"rundll32.exe " + Dir + L"x.dll,Start", std::nullopt},
      {L"\\\\server\\share\\rundll32.exe " + Dir + L"gone.dll,Start", std::nullopt},
      {L"wscript.exe gone.vbs", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Reader.Read(c.Command).GoneFile(), c.Gone) << ::Shown(c.Command);
}

TEST_F(CommandLineTest, RelativeNamesAreTakenFromAKnownWorkingFolder) {
  TCommandContext context;
  // The working folder is given without its trailing backslash, as Dir's parent-style form.
  // Relative names are judged against it: the existing script gives nothing, the missing one gives
  // its full path, and the program resolves there.
  context.WorkingFolder = Dir.substr(0, Dir.size() - 1);
  EXPECT_EQ(Reader.Read(L"wscript.exe script.vbs", context).GoneFile(), std::nullopt);
  EXPECT_EQ(Reader.Read(L"wscript.exe gone.vbs", context).GoneFile(), Dir + L"gone.vbs");
  EXPECT_EQ(Reader.Read(L"app.exe /x", context).Program.Path, Dir + L"app.exe");
}

TEST_F(CommandLineTest, AppPathsNameAProgramWithoutFolder) {
  // A unique name keeps a real App Paths entry from answering.
  const std::wstring name = L"pm-app-" + UniqueTestName() + L".exe";
  const TTestKey registration(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name, 0);
  // The default value is quoted REG_EXPAND_SZ naming the variable, so the reader must expand and
  // unquote it to find app.exe.
  registration.SetString(L"", L"", L"\"%PATHMENDER_TEST_DIR%\\app.exe\"", REG_EXPAND_SZ);
  EXPECT_EQ(Shown(Reader.Read(name + L" /x").Program), Named(Exists, Dir + L"app.exe"));
}

}  // namespace

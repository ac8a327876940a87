#include "repair/FileNotFound.h"
#include "repair/Ownership.h"
#include "repair/RecordRestore.h"
#include "repair/Redirection.h"

#include "common/FileIO.h"
#include "common/KnownFolders.h"
#include "core/Logger.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

bool FileExists(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file put in place for one test and removed at its end.
class TPlantedFile {
public:
  TPlantedFile(std::wstring path, std::string_view bytes) : FPath(std::move(path)) { WriteFileFlushed(FPath, bytes); }
  ~TPlantedFile() { ::DeleteFileW(FPath.c_str()); }
  TPlantedFile(const TPlantedFile&) = delete;
  TPlantedFile& operator=(const TPlantedFile&) = delete;

private:
  std::wstring FPath;
};

// Removed at the end, whether or not the code under test made it.
class TFileToRemove {
public:
  explicit TFileToRemove(std::wstring path) : FPath(std::move(path)) {}
  ~TFileToRemove() { ::DeleteFileW(FPath.c_str()); }
  TFileToRemove(const TFileToRemove&) = delete;
  TFileToRemove& operator=(const TFileToRemove&) = delete;
  const std::wstring& Path() const noexcept { return FPath; }

private:
  std::wstring FPath;
};

// The log lines written while it lives.
class TCapturedLog {
public:
  TCapturedLog() {
    InitLog(L"-debug", {L"fix.exe", L"-debug"}, FFolder.Path() + L"fix.exe");
    SetLogWriter([this](const std::wstring& line) { Lines.push_back(line); });
  }
  ~TCapturedLog() { InitLog(L"-debug", {L"fix.exe"}, FFolder.Path() + L"fix.exe"); }
  TCapturedLog(const TCapturedLog&) = delete;
  TCapturedLog& operator=(const TCapturedLog&) = delete;

  std::vector<std::wstring> Lines;

private:
  TTempFolder FFolder;
};

TEST(FileNotFoundTest, NamesTheProgramAndKeepsNoRecord) {
  TFileNotFound problem(L"C:\\WINDOWS\\system32\\rundll32.exe", L"r7.dat", L"rv.dat", L"rxp.dat");
  EXPECT_EQ(problem.GetDescription(), L"Critical system file rundll32.exe not found");
  EXPECT_EQ(problem.GetReason(), L"C:\\WINDOWS\\system32\\rundll32.exe is missing");
  EXPECT_EQ(problem.GetCaption(),
            L"Critical system file rundll32.exe not found: C:\\WINDOWS\\system32\\rundll32.exe is missing");
  EXPECT_EQ(problem.GetTypeName(), L"File");
  EXPECT_EQ(problem.GetKind(), FileProblemKind);

  // The repair run's step writes no record for it, and there is none to restore.
  TTempFolder store;
  TFileNotFound missing(store.Path() + L"rundll32.exe", L"", L"", L"");
  TBackupsManager manager(store.Path());
  const TRepairOutcome outcome = RepairWithBackup(missing, manager);
  EXPECT_FALSE(outcome);
  EXPECT_NE(outcome.Why().find(L"is still missing"), std::wstring::npos) << Shown(outcome.Why());
  EXPECT_FALSE(FileExists(store.Path() + L"backups.ini"));
  EXPECT_THROW(RestoreByType(manager, 0), ERestoreError);
}

// Which source lands at the missing program's place on each Windows version.
// The sources hold their own names, so the content tells which one was used.
// Wine has no sfc.exe, so where System File Checker comes first the next
// source is the one that shows.
TEST(FileNotFoundTest, RestoresFromTheSourceForTheVersion) {
  const TWindowsVersion xp{5, 1, true}, xp64{5, 2, true}, w2000{5, 0, true}, vista{6, 0, true}, seven{6, 1, true},
      server2008{6, 0, false}, server2008r2{6, 1, false}, eight{6, 2, true}, eightOne{6, 3, true},
      server2012r2{6, 3, false}, ten{10, 0, true}, server2019{10, 0, false};
  // Windows 11 calls itself 10.0, as every version since 10 does.
  struct TCase {
    const char* Name;
    TWindowsVersion Version;
    std::vector<std::string> Planted;  // "xp", "vista", "seven", "dllcache", "present"
    std::string Expected;              // empty: the program stays missing
    const wchar_t* Mentioned;          // in the reason when it stays missing
  };
  const std::vector<TCase> cases = {
      {"XP takes its own source", xp, {"xp", "vista", "seven", "dllcache"}, "xp", nullptr},
      {"XP falls back to dllcache", xp, {"seven", "dllcache"}, "dllcache", nullptr},
      {"XP x64 takes no XP copy", xp64, {"xp", "dllcache"}, "dllcache", nullptr},
      {"2000 without dllcache", w2000, {"xp", "seven"}, "", L"dllcache"},
      {"Vista takes its own source", vista, {"xp", "vista", "seven"}, "vista", nullptr},
      {"7 takes its own source", seven, {"xp", "vista", "seven"}, "seven", nullptr},
      {"7 without its source", seven, {"xp", "vista"}, "", L"sfc.exe"},
      {"2008 R2 takes no client copy", server2008r2, {"seven"}, "", L"sfc.exe"},
      {"2008 takes no client copy", server2008, {"vista", "xp"}, "", L"sfc.exe"},
      {"8 takes no Windows 7 copy", eight, {"xp", "vista", "seven"}, "", L"sfc.exe"},
      {"8.1 takes no Windows 7 copy", eightOne, {"seven"}, "", L"sfc.exe"},
      {"2012 R2 takes no client copy", server2012r2, {"seven"}, "", L"sfc.exe"},
      {"10 and 11 take no Windows 7 copy", ten, {"seven"}, "", L"sfc.exe"},
      {"10 without any source", ten, {}, "", L"sfc.exe"},
      {"Server 2019 takes no client copy", server2019, {"seven", "xp"}, "", L"sfc.exe"},
      {"A program that is there stays", seven, {"present", "seven"}, "present", nullptr},
  };
  // The real system folder's: the programs restored are the system's own.
  const std::wstring dllcache = NativeSystemFolder() + L"\\dllcache\\";
  ::CreateDirectoryW(dllcache.c_str(), nullptr);
  TCapturedLog log;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    log.Lines.clear();
    TTempFolder folder;
    const std::wstring name = UniqueTestName();
    const TFileToRemove target(folder.Path() + name + L".exe");
    const std::map<std::string, std::wstring> places = {
        {"xp", GetInstallFolder() + name + L"-xp.dat"},
        {"vista", GetInstallFolder() + name + L"-vista.dat"},
        {"seven", GetInstallFolder() + name + L"-seven.dat"},
        {"dllcache", dllcache + name + L".exe"},
        {"present", target.Path()},
    };
    std::vector<std::unique_ptr<TPlantedFile>> planted;
    for (const std::string& source : c.Planted)
      planted.push_back(std::make_unique<TPlantedFile>(places.at(source), source));

    TFileNotFound problem(target.Path(), name + L"-seven.dat", name + L"-vista.dat", name + L"-xp.dat");
    const TExpected<void> repaired = problem.FixOn(c.Version);
    const std::wstring why = repaired.Why();
    if (!c.Expected.empty()) {
      EXPECT_TRUE(repaired) << Shown(why);
      EXPECT_EQ(ReadFileIfExists(target.Path()), c.Expected);
      // No tool may touch the owner or access list of a program that is there.
      if (c.Expected == "present") {
        EXPECT_EQ(log.Lines, std::vector<std::wstring>());
      }
    } else {
      EXPECT_FALSE(repaired);
      EXPECT_FALSE(FileExists(target.Path()));
      EXPECT_NE(why.find(L"still missing at " + target.Path()), std::wstring::npos) << Shown(why);
      EXPECT_NE(why.find(c.Mentioned), std::wstring::npos) << Shown(why);
    }
  }
  ::RemoveDirectoryW(dllcache.c_str());
}

// Fix asks the system for its version; Wine says Windows 7 unless told otherwise.
TEST(FileNotFoundTest, FixRestoresTheShippedSourceOrSaysWhatItTried) {
  const TWindowsVersion running = RunningWindowsVersion();
  ASSERT_TRUE(running.Major == 6 && running.Minor == 1 && running.Workstation) << "this test expects Windows 7";
  TTempFolder folder;
  const std::wstring name = UniqueTestName();
  const std::wstring seven = GetInstallFolder() + name + L"-seven.dat";
  TFileNotFound problem(folder.Path() + L"rundll32.exe", name + L"-seven.dat", name + L"-vista.dat", name + L"-xp.dat");

  TAccessListJournal journal(folder.Path());
  const TExpected<void> missing = problem.Fix(journal);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(FileExists(problem.FilePath));
  EXPECT_EQ(missing.Why(), L"Critical system file rundll32.exe is still missing at " + problem.FilePath +
                               L". Tried: no copy at " + seven + L"; System File Checker: \"" + SystemFolder() +
                               L"\\sfc.exe\" /scanfile=\"" + problem.FilePath + L"\" could not be started: " +
                               SystemErrorText(ERROR_FILE_NOT_FOUND) + L".");

  const TPlantedFile source(seven, "seven");
  const TExpected<void> restored = problem.Fix(journal);
  EXPECT_TRUE(restored) << Shown(restored.Why());
  EXPECT_EQ(ReadFileIfExists(problem.FilePath), "seven");
}

// A 64-bit program has no Sysnative folder: the name can only mean System32.
// A 32-bit one reaches System32 through it.
TEST(FileNotFoundTest, ASysnativePathIsRestoredIntoTheRealSystemFolder) {
  const std::wstring name = UniqueTestName();
  const TPlantedFile source(GetInstallFolder() + name + L"-seven.dat", "seven");
  const TFileToRemove real(NativeSystemFolder() + L"\\" + name + L".exe");
  TFileNotFound problem(WindowsFolder() + L"\\Sysnative\\" + name + L".exe", name + L"-seven.dat", L"", L"");
  const TExpected<void> restored = problem.FixOn({6, 1, true});
  EXPECT_TRUE(restored) << Shown(restored.Why());
  EXPECT_EQ(ReadFileIfExists(real.Path()), "seven");
}

// What the tools receive is what Windows programs parse out of the line.
TEST(FileNotFoundTest, ToolCommandLinesPassPathAndUserWhole) {
  const std::wstring tools = L"C:\\Windows\\system32";
  const std::vector<std::wstring> paths = {L"C:\\Windows\\system32\\rundll32.exe", L"C:\\Program Files\\My Tools\\",
                                           L"C:\\odd\\name\"with quote"};
  const std::vector<std::wstring> users = {L"Administrator", L"John Smith", L" lead and\ttab\\", L"o'Brien & \"Co\""};
  for (const std::wstring& path : paths) {
    EXPECT_EQ(ParsedArguments(TakeOwnCommand(tools, path).CommandLine),
              (std::vector<std::wstring>{tools + L"\\takeown.exe", L"/f", path}));
    EXPECT_EQ(ParsedArguments(ScanFileCommand(tools, path).CommandLine),
              (std::vector<std::wstring>{tools + L"\\sfc.exe", L"/scanfile=" + path}));
    for (const std::wstring& user : users) {
      const TToolCommand full = GrantFullControlCommand(tools, path, user);
      const TToolCommand read = GrantReadCommand(tools, path, user);
      EXPECT_EQ(full.Program, tools + L"\\icacls.exe");
      EXPECT_EQ(ParsedArguments(full.CommandLine),
                (std::vector<std::wstring>{full.Program, path, L"/grant", user + L":F"}));
      EXPECT_EQ(ParsedArguments(read.CommandLine),
                (std::vector<std::wstring>{read.Program, path, L"/grant:r", user + L":R"}));
    }
  }
}

// Wine has no takeown.exe; its icacls.exe changes nothing and reports success.
TEST(FileNotFoundTest, OwnershipToolsRunAndAMissingOneIsLogged) {
  ASSERT_FALSE(FileExists(SystemFolder() + L"\\takeown.exe")) << "this test expects a system without takeown";
  TTempFolder folder;
  const std::wstring path = folder.WriteFile(L"program.exe", "x");
  EXPECT_FALSE(GetCurrentUserName().empty());
  TCapturedLog log;

  EXPECT_FALSE(TakeOwnership(path));
  ASSERT_EQ(log.Lines.size(), 1u);
  EXPECT_NE(log.Lines[0].find(L" TakeOwnership: \"" + SystemFolder() + L"\\takeown.exe\" /f \"" + path +
                              L"\" could not be started: " + SystemErrorText(ERROR_FILE_NOT_FOUND)),
            std::wstring::npos)
      << log.Lines[0];

  EXPECT_TRUE(GrantReadAccess(path));
  EXPECT_EQ(log.Lines.size(), 1u);
}

}  // namespace

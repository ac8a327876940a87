// The scheduled tasks area: which actions are findings, judged with the real
// command-line reader and files, and the scan over the real Task Scheduler.
#include "registry/Registryx86x64.h"
#include "repair/CleanerScanProduct.h"
#include "scan/TasksScannerUnit.h"
#include "support/TaskFixture.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(TasksScannerTest, ATaskIsAFindingByItsFirstActionWhoseProgramOrScriptIsGone) {
  const TTempFolder folder;
  const std::wstring program = folder.WriteFile(L"present.exe", "MZ");
  const std::wstring script = folder.WriteFile(L"present.vbs", "' here");
  const std::wstring goneProgram = folder.Path() + L"gone\\updater.exe";
  const std::wstring goneScript = folder.Path() + L"gone.vbs";
  const std::wstring workingFolder = folder.Path().substr(0, folder.Path().size() - 1);
  const std::wstring scriptArguments = L"\"" + goneScript + L"\" /quiet";
  const struct {
    const wchar_t* Name;
    std::vector<TTaskAction> Actions;
    // The finding's command and gone file; none for a sound task.
    std::optional<std::pair<std::wstring, std::wstring>> Gone;
  } cases[] = {
      {L"gone program", {{goneProgram, L"/check", L""}}, {{goneProgram + L" /check", goneProgram}}},
      {L"gone script", {{L"wscript.exe", scriptArguments, L""}}, {{L"wscript.exe " + scriptArguments, goneScript}}},
      {L"sound", {{program, L"/check", L""}, {L"wscript.exe", L"\"" + script + L"\"", L""}}, {}},
      {L"second action gone", {{program, L"", L""}, {goneProgram, L"", L""}}, {{goneProgram, goneProgram}}},
      {L"relative, there", {{L"present.exe", L"", workingFolder}}, {}},
      // The reader names a gone relative program as the command does.
      {L"relative, gone", {{L"gone.exe", L"", workingFolder + L"\\"}}, {{L"gone.exe", L"gone.exe"}}},
      {L"no action", {}, {}},
  };
  TFileExistence files;
  const TCommandLineReader reader(files);
  for (const auto& c : cases)
    EXPECT_EQ(GoneAction({L"\\Vendor\\Task", true, c.Actions}, reader), c.Gone) << Shown(c.Name);
}

class TasksScanTest : public ::testing::Test {
protected:
  // The findings among the test's tasks of one scan.
  size_t Scan() {
    TTasksScanner scanner;
    size_t found = 0;
    scanner.OnProblemFound = [&](std::unique_ptr<TCleanerScanProduct> problem) {
      if (problem->Fields().Place.rfind(Tasks.Path() + L"\\", 0) == 0) ++found;
    };
    scanner.OnProgress = [](const std::wstring&) {};
    scanner.OnNotice = [&](const std::wstring& text) { Notices.push_back(text); };
    scanner.IsStopRequested = [] { return false; };
    scanner.PassView = GetRegistryViewFlag();  // the pass the test set up, as the scan manager gives it
    scanner.Scan();
    return found;
  }

  TTempFolder Folder;
  TTestTaskFolder Tasks;
  std::vector<std::wstring> Notices;
};

// Tasks have no registry view: the pass of the other view leaves them to the
// process's own, so that each is reported once a scan.
TEST_F(TasksScanTest, ThePassOfTheOtherViewReadsNoTask) {
  Tasks.Register(L"Gone", TestTaskXml({{Folder.Path() + L"gone.exe", L"", L""}}));
  SetRegistryViewFlag(OtherRegistryView().value());
  const size_t found = Scan();
  SetRegistryViewFlag(0);
  EXPECT_EQ(found, 0u);
  EXPECT_TRUE(Notices.empty());
}

// Answering, the scheduler tells the task (Windows), or says in one line
// why it cannot (Wine 8 lists no task: its collection answers E_NOTIMPL).
TEST_F(TasksScanTest, AnAnsweringSchedulerGivesTheTaskOrOneLineWhyNot) {
  Tasks.Register(L"Gone", TestTaskXml({{Folder.Path() + L"gone.exe", L"", L""}}));
  const size_t found = Scan();
  EXPECT_EQ(found + Notices.size(), 1u);
  for (const auto& notice : Notices) EXPECT_EQ(notice.find(L"0x80041315"), std::wstring::npos) << Shown(notice);
}

}  // namespace

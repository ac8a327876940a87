#include "scan/ScanManager.h"

#include "repair/CleanerRegValueProduct.h"
#include "support/TestFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the user-interface thread received from one scan, in order.
struct TScanRun {
  std::vector<std::string> Events;
  std::vector<std::unique_ptr<TCleanerScanProduct>> Problems;
  std::vector<std::wstring> Progress;
  std::vector<std::wstring> Notices;
  int Finished = 0;
};

// Starts a manager over the scanners and pumps messages until its thread is gone.
std::shared_ptr<TThreadControl> StartScan(std::vector<TScannerFactory> scanners, TScanRun& run) {
  auto* manager = new TScanManager(std::move(scanners));
  manager->OnProblemFound = [&run](std::unique_ptr<TCleanerScanProduct> problem) {
    run.Events.push_back("problem");
    run.Problems.push_back(std::move(problem));
  };
  manager->OnProgress = [&run](const std::wstring& text) {
    run.Events.push_back("progress");
    run.Progress.push_back(text);
  };
  manager->OnNotice = [&run](const std::wstring& text) {
    run.Events.push_back("notice");
    run.Notices.push_back(text);
  };
  manager->OnFinished = [&run] {
    run.Events.push_back("finished");
    ++run.Finished;
  };
  auto control = manager->Control();
  manager->Start();
  return control;
}

TScanRun RunScan(std::vector<TScannerFactory> scanners) {
  TScanRun run;
  const auto control = StartScan(std::move(scanners), run);
  EXPECT_TRUE(PumpMessagesUntil([&] { return control->WaitFor(0); }, 60000)) << "scan did not end";
  return run;
}

// Reports `count` progress texts "<tag>#<n>@<view>".
class TProgressScanner : public TScanner {
public:
  TProgressScanner(int count, std::wstring tag) : FCount(count), FTag(std::move(tag)) {}
  void Scan() override {
    for (int i = 0; i < FCount; ++i)
      OnProgress(FTag + L"#" + std::to_wstring(i) + L"@" + std::to_wstring(GetRegistryViewFlag()));
  }

private:
  int FCount;
  std::wstring FTag;
};

// Records the view of every pass it runs in; throws when told to.
class TRecordingScanner : public TScanner {
public:
  TRecordingScanner(std::shared_ptr<std::vector<TRegistryView>> views, bool fail)
      : FViews(std::move(views)), FFail(fail) {}
  void Scan() override {
    FViews->push_back(GetRegistryViewFlag());
    if (FFail) throw std::runtime_error("first step failed");
  }

private:
  std::shared_ptr<std::vector<TRegistryView>> FViews;
  bool FFail;
};

class TValuesScanner : public TScanner {
public:
  TValuesScanner(TRootKey root, std::wstring key, bool failAfter = false)
      : FRoot(root), FKey(std::move(key)), FFailAfter(failAfter) {}
  void Scan() override {
    ScanValues(FRoot, FKey);
    if (FFailAfter) throw std::runtime_error("failed after its findings");
  }

private:
  TRootKey FRoot;
  std::wstring FKey;
  bool FFailAfter;
};

// Walks whole hives: long enough to be stopped half-way.
class TLongWalkScanner : public TScanner {
public:
  void Scan() override {
    for (TRootKey root : {TRootKey::LocalMachine, TRootKey::ClassesRoot, TRootKey::Users, TRootKey::LocalMachine}) {
      bool flag = false;
      ScanKeyTree(root, L"", flag);
    }
  }
};

template <typename TScannerClass, typename... TArguments>
TScannerFactory Make(TArguments... arguments) {
  return [=] { return std::make_unique<TScannerClass>(arguments...); };
}

TEST(ScanManagerTest, EightyProgressTextsShowNone) {
  const TScanRun run =
      RunScan({Make<TProgressScanner>(30, std::wstring(L"a")), Make<TProgressScanner>(10, std::wstring(L"b"))});
  EXPECT_TRUE(run.Progress.empty());
  EXPECT_EQ(run.Finished, 1);
}

TEST(ScanManagerTest, TheEightyFirstTextIsShownCountingAcrossScannersAndPasses) {
  // 41 texts per pass, two passes (the other view first, then the process's own).
  const TScanRun run =
      RunScan({Make<TProgressScanner>(30, std::wstring(L"a")), Make<TProgressScanner>(11, std::wstring(L"b"))});
  EXPECT_EQ(run.Progress, std::vector<std::wstring>{L"b#9@0"});
}

TEST(ScanManagerTest, EveryScannerRunsInBothViewsAndAFailingOneOnlyLosesItsPass) {
  auto failing = std::make_shared<std::vector<TRegistryView>>();
  auto next = std::make_shared<std::vector<TRegistryView>>();
  const TScanRun run = RunScan({Make<TRecordingScanner>(failing, true), Make<TRecordingScanner>(next, false)});
  const std::vector<TRegistryView> passes = {OtherRegistryView().value(), 0};
  EXPECT_EQ(*failing, passes);
  EXPECT_EQ(*next, passes);
  EXPECT_EQ(GetRegistryViewFlag(), 0u);
  EXPECT_EQ(run.Finished, 1);
}

// The other view: the 32-bit one for the 64-bit build, the 64-bit one for
// the 32-bit build under WOW64.
TEST(ScanManagerTest, AKeyOfTheOtherViewIsFoundInTheFirstPassOnlyAndCarriesItsView) {
  TTempFolder folder;
  const std::wstring gone = folder.Path() + L"gone.exe";
  const TRegistryView other = OtherRegistryView().value();
  TTestKey onlyOther(HKEY_LOCAL_MACHINE, other);
  onlyOther.SetString(L"", gone, L"");
  // Keys outside Software are the same in both views.
  TTestKey shared(HKEY_CURRENT_USER, L"PathmenderScanTest-" + UniqueTestName(), 0);
  shared.SetString(L"", gone, L"");

  const TScanRun run = RunScan({Make<TValuesScanner>(TRootKey::LocalMachine, onlyOther.Path()),
                                Make<TValuesScanner>(TRootKey::CurrentUser, shared.Path())});
  // The key both views share is reported once, in the view it was first found in.
  ASSERT_EQ(run.Problems.size(), 2u);
  const std::vector<std::pair<std::wstring, TRegistryView>> expected = {{onlyOther.Path(), other},
                                                                        {shared.Path(), other}};
  for (size_t i = 0; i < expected.size(); ++i) {
    auto* value = dynamic_cast<TCleanerRegValueProduct*>(run.Problems[i].get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Key, expected[i].first);
    EXPECT_EQ(value->View, expected[i].second);
    EXPECT_EQ(value->ValueName, gone);
  }
}

TEST(ScanManagerTest, FinishedComesOnceAfterTheLastProblem) {
  TTempFolder folder;
  TTestKey key;
  key.SetString(L"", folder.Path() + L"gone1.exe", L"");
  key.SetString(L"", folder.Path() + L"gone2.exe", L"");
  const TScanRun run = RunScan({Make<TValuesScanner>(TRootKey::CurrentUser, key.Path())});
  ASSERT_FALSE(run.Events.empty());
  EXPECT_EQ(run.Events.back(), "finished");
  EXPECT_EQ(std::count(run.Events.begin(), run.Events.end(), "finished"), 1);
  EXPECT_EQ(run.Problems.size(), 2u);  // two values, found in each pass, reported once each
}

TEST(ScanManagerTest, AScannerThatFailsKeepsWhatItFound) {
  TTempFolder folder;
  TTestKey key;
  key.SetString(L"", folder.Path() + L"gone.exe", L"");
  const TScanRun run = RunScan({Make<TValuesScanner>(TRootKey::CurrentUser, key.Path(), true)});
  EXPECT_EQ(run.Problems.size(), 1u);
  EXPECT_EQ(run.Finished, 1);
}

TEST(ScanManagerTest, AScanWithNothingToDoStillFinishesOnce) {
  const TScanRun run = RunScan({});
  EXPECT_EQ(run.Events, std::vector<std::string>{"finished"});
}

TEST(ScanManagerTest, AHandlersErrorEndsOnlyThatScannersPass) {
  TTempFolder folder;
  TTestKey key;
  key.SetString(L"", folder.Path() + L"gone.exe", L"");
  auto after = std::make_shared<std::vector<TRegistryView>>();
  TScanRun run;
  auto* manager = new TScanManager(
      {Make<TValuesScanner>(TRootKey::CurrentUser, key.Path()), Make<TRecordingScanner>(after, false)});
  manager->OnProblemFound = [](std::unique_ptr<TCleanerScanProduct>) { throw std::runtime_error("caption failed"); };
  manager->OnProgress = [](const std::wstring&) {};
  manager->OnNotice = [](const std::wstring&) {};
  manager->OnFinished = [&run] { ++run.Finished; };
  const auto control = manager->Control();
  manager->Start();
  ASSERT_TRUE(PumpMessagesUntil([&] { return control->WaitFor(0); }, 20000));
  EXPECT_EQ(after->size(), 2u);
  EXPECT_EQ(run.Finished, 1);
}

TEST(ScanManagerTest, AStopRequestEndsALongWalkPromptly) {
  TScanRun run;
  const auto control = StartScan({Make<TLongWalkScanner>()}, run);
  PumpMessagesUntil([] { return false; }, 300);
  ASSERT_FALSE(control->WaitFor(0)) << "the walk ended before it could be stopped";
  const ULONGLONG asked = ::GetTickCount64();
  control->Terminate();
  ASSERT_TRUE(PumpMessagesUntil([&] { return control->WaitFor(0); }, 10000));
  // A stop is seen at the next key, within tens of milliseconds; this allows ten times that.
  EXPECT_LT(::GetTickCount64() - asked, 500u);
  EXPECT_EQ(run.Finished, 1);
}

TEST(ScanManagerTest, ClosingTheWindowDuringAScanEndsTheThreadWithoutAHang) {
  // The user-interface thread stops taking calls for good, so in a process of its own.
  EXPECT_EXIT(
      {
        TScanRun run;
        StartScan({Make<TLongWalkScanner>()}, run);
        PumpMessagesUntil([] { return false; }, 200);
        // What the window does when it closes: no more calls, then wait for the workers.
        AbandonSynchronousCalls();
        std::exit(WaitForAllThreads(2000) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

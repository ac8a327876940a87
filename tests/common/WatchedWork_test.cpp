/*
 * Exercises RunWatched, which runs a work on another thread while the calling thread waits. The
 * work beats to show it is alive and posts news, which run on the waiting thread in posting order.
 * The waiter returns Finished when the work ends, returns Stalled when no beat comes within the
 * limit, and rethrows an error of the work or of a news. A given-up work can learn it through
 * GivenUp, and what it posts or throws afterwards reaches no one.
 */
#include "common/WatchedWork.h"

#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(WatchedWorkTest, NewsRunInOrderOnTheWaitingThreadAndTheWorkMayOutlastTheLimitWhileItBeats) {
  const DWORD waiting = ::GetCurrentThreadId();
  std::vector<int> order;
  bool allOnWaitingThread = true;
  // Beats 100 ms apart keep the 300 ms limit from running out, although the whole work takes about
  // 800 ms.
  const TWatchedEnd end = RunWatched(
      [&order, &allOnWaitingThread, waiting](TWorkWatch& watch) {
        for (int i = 0; i < 8; ++i) {
          watch.Beat();
          watch.Post([&order, &allOnWaitingThread, waiting, i] {
            order.push_back(i);
            allOnWaitingThread = allOnWaitingThread && ::GetCurrentThreadId() == waiting;
          });
          ::Sleep(100);
        }
      },
      300);
  EXPECT_EQ(end, TWatchedEnd::Finished);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(allOnWaitingThread);
}

TEST(WatchedWorkTest, ErrorsOfTheWorkAndOfANewsAreRaisedToTheWaiter) {
  EXPECT_THROW(RunWatched([](TWorkWatch&) { throw std::runtime_error("the work failed"); }, 5000), std::runtime_error);

  // A news that fails gives the work up; the waiter hears of it once the work stopped.
  auto sawGivenUp = std::make_shared<bool>(false);
  try {
    RunWatched(
        [sawGivenUp](TWorkWatch& watch) {
          watch.Post([] { throw std::runtime_error("the page is gone"); });
          // Waits up to about 5 s for the failed news to give the work up, beating meanwhile so
          // that it is not taken as stalled.
          for (int i = 0; i < 100 && !watch.GivenUp(); ++i) {
            watch.Beat();
            ::Sleep(50);
          }
          *sawGivenUp = watch.GivenUp();
        },
        5000);
    ADD_FAILURE() << "the news' error was not raised";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "the page is gone");
  }
  EXPECT_TRUE(*sawGivenUp);
}

// A work held for good in a call that does not return is given up; what it
// does once it runs again reaches no one.
TEST(WatchedWorkTest, AWorkThatStopsBeatingIsGivenUpAndItsLaterNewsAndErrorGoNowhere) {
  const TKernelHandle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const TKernelHandle ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  auto sawGivenUp = std::make_shared<bool>(false);
  int newsRun = 0;
  const ULONGLONG start = ::GetTickCount64();
  const TWatchedEnd end = RunWatched(
      [&newsRun, sawGivenUp, release = release.Get(), ended = ended.Get()](TWorkWatch& watch) {
        // This first news runs while the waiter still listens; the one posted after the give-up
        // must never run, so newsRun stays 1 after the release too.
        watch.Post([&newsRun] { ++newsRun; });
        ::WaitForSingleObject(release, INFINITE);
        *sawGivenUp = watch.GivenUp();
        watch.Post([&newsRun] { ++newsRun; });
        ::SetEvent(ended);
        throw std::runtime_error("too late to matter");
      },
      1000);
  const ULONGLONG waited = ::GetTickCount64() - start;
  EXPECT_EQ(end, TWatchedEnd::Stalled);
  EXPECT_GE(waited, 1000u);
  EXPECT_EQ(newsRun, 1);

  ::SetEvent(release.Get());
  ASSERT_EQ(::WaitForSingleObject(ended.Get(), 10000), WAIT_OBJECT_0);
  ::Sleep(200);
  EXPECT_TRUE(*sawGivenUp);
  EXPECT_EQ(newsRun, 1);
}

}  // namespace

#include "system/work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace vantel::system {
namespace {

TEST(PoolThreadCount, ReadsTheCurrentSettingThenTheOlderOne) {
  using std::nullopt;
  struct Case {
    std::optional<std::string_view> setting, older;
    std::size_t processors, expected;
  };
  const Case cases[] = {
      {nullopt, nullopt, 8, 8},     // both absent: one per logical processor
      {nullopt, nullopt, 0, 1},     // processors unknown: one thread
      {"4", nullopt, 8, 4},
      {"+4", nullopt, 8, 4},
      {"0", "3", 8, 8},             // 0 is a number and means the default; the older one is not read
      {"+0", "3", 8, 8},
      {"garbage", "3", 8, 3},       // not a number: the older setting decides
      {"", "3", 8, 3},
      {" 4", "3", 8, 3},
      {"4 ", nullopt, 8, 8},
      {"-4", nullopt, 8, 8},
      {"++4", nullopt, 8, 8},
      {"99999999999999999999999", "2", 8, 2},  // beyond the range: not such a number
      {nullopt, "+6", 8, 6},
      {nullopt, "0", 8, 8},         // the older setting needs a positive number
      {nullopt, "x", 8, 8},
      {"12", "3", 2, 12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pool_thread_count(c.setting, c.older, c.processors), c.expected)
        << (c.setting ? *c.setting : "<absent>") << " / " << (c.older ? *c.older : "<absent>");
  }
}

// The process's own settings reach the pool: set, read and restored around each case.
TEST(PoolThreadCount, TheProcessEnvironmentIsRead) {
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  struct Case { const char* setting; const char* older; std::size_t expected; };
  const Case cases[] = {
      {"3", nullptr, 3}, {"+4", "9", 4}, {"0", "9", processors}, {"many", "5", 5},
      {nullptr, "6", 6}, {nullptr, "-1", processors}, {nullptr, nullptr, processors},
  };
  for (const auto& c : cases) {
    auto apply = [](std::string_view name, const char* value) {
      const std::string key(name);
      if (value) setenv(key.c_str(), value, 1); else unsetenv(key.c_str());
    };
    apply(POOL_THREADS_SETTING, c.setting);
    apply(POOL_THREADS_OLDER_SETTING, c.older);
    EXPECT_EQ(default_pool_thread_count(), c.expected)
        << (c.setting ? c.setting : "<absent>") << " / " << (c.older ? c.older : "<absent>");
  }
  unsetenv(std::string(POOL_THREADS_SETTING).c_str());
  unsetenv(std::string(POOL_THREADS_OLDER_SETTING).c_str());
}

TEST(ParallelMap, EveryPositionExactlyOnceAndResultsInOrder) {
  for (std::size_t threads : {1u, 2u, 8u}) {
    constexpr std::size_t count = 1000;
    std::vector<std::atomic<int>> calls(count);
    auto results = parallel_map<std::size_t>(count, threads, [&](std::size_t i) {
      calls[i].fetch_add(1);
      return i * 3;
    });
    ASSERT_EQ(results.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(calls[i].load(), 1) << i;
      EXPECT_EQ(results[i], i * 3);
    }
  }
}

TEST(ParallelMap, OneItemRunsOnTheCallingThreadAndMoreOnlyOnWorkers) {
  const auto caller = std::this_thread::get_id();
  std::thread::id seen;
  parallel_map<int>(1, 8, [&](std::size_t) {
    seen = std::this_thread::get_id();
    return 0;
  });
  EXPECT_EQ(seen, caller);

  std::mutex mutex;
  std::set<std::thread::id> workers;
  parallel_map<int>(64, 4, [&](std::size_t) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard lock(mutex);
    workers.insert(std::this_thread::get_id());
    return 0;
  });
  EXPECT_EQ(workers.count(caller), 0u);
  EXPECT_GE(workers.size(), 2u);
  EXPECT_LE(workers.size(), 4u);
}

TEST(ParallelMap, AnExceptionStopsTheBatchAndReachesTheCaller) {
  // The first position fails at once; every other one takes a little time, so a pool that kept
  // handing out positions after the failure would start thousands of them.
  std::atomic<std::size_t> started{0};
  EXPECT_THROW(parallel_map<int>(100000, 2,
                                 [&](std::size_t i) {
                                   started.fetch_add(1);
                                   if (i == 0) throw std::runtime_error("fatal");
                                   std::this_thread::sleep_for(std::chrono::microseconds(100));
                                   return 0;
                                 }),
               std::runtime_error);
  EXPECT_LT(started.load(), 100u);
}

TEST(ParallelMap, LaterExceptionsGoToTheHandlerOnTheirOwnThread) {
  std::atomic<int> later{0};
  std::atomic<int> arrived{0};
  try {
    parallel_map<int>(
        2, 2,
        [&](std::size_t) -> int {
          // Both items fail, after both have started.
          arrived.fetch_add(1);
          while (arrived.load() < 2) std::this_thread::yield();
          throw std::runtime_error("fatal");
        },
        [&](std::exception_ptr) { later.fetch_add(1); });
    FAIL() << "no exception";
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(later.load(), 1);
}

// A starter that starts `allowed` threads and then fails as the system does when no further thread
// fits: with std::system_error (EAGAIN) or std::bad_alloc.
ThreadStarter starter_failing_after(std::size_t allowed, bool as_bad_alloc, std::atomic<std::size_t>& attempts) {
  return [allowed, as_bad_alloc, &attempts](std::function<void()> body) {
    if (attempts.fetch_add(1) >= allowed) {
      if (as_bad_alloc) throw std::bad_alloc();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    return std::jthread(std::move(body));
  };
}

TEST(ParallelForEachIndex, ThreadsThatCannotStartLeaveTheBatchToThoseThatDid) {
  struct Case { std::size_t allowed; bool as_bad_alloc; };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{1, false}, Case{3, false}, Case{3, true}}) {
    SCOPED_TRACE(std::to_string(c.allowed) + (c.as_bad_alloc ? " then bad_alloc" : " then system_error"));
    constexpr std::size_t count = 200;
    std::atomic<std::size_t> attempts{0};
    std::vector<std::atomic<int>> calls(count);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    parallel_for_each_index(
        count, 8,
        [&](std::size_t i) {
          calls[i].fetch_add(1);
          std::this_thread::sleep_for(std::chrono::microseconds(50));
          std::lock_guard lock(mutex);
          threads.insert(std::this_thread::get_id());
        },
        {}, starter_failing_after(c.allowed, c.as_bad_alloc, attempts));
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    if (c.allowed == 0) {
      // Not one worker: the calling thread did every position.
      EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    } else {
      // The workers that started did it all; the calling thread still only waited.
      EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
      EXPECT_GE(threads.size(), 1u);
      EXPECT_LE(threads.size(), c.allowed);
    }
  }
}

TEST(ParallelForEachIndex, WithoutWorkersAnExceptionStillStopsTheBatchAndReachesTheCaller) {
  std::atomic<std::size_t> attempts{0};
  std::atomic<std::size_t> started{0};
  std::atomic<int> later{0};
  EXPECT_THROW(parallel_for_each_index(
                   1000, 4,
                   [&](std::size_t i) {
                     started.fetch_add(1);
                     if (i == 5) throw std::runtime_error("fatal");
                   },
                   [&](std::exception_ptr) { later.fetch_add(1); }, starter_failing_after(0, false, attempts)),
               std::runtime_error);
  EXPECT_EQ(started.load(), 6u);  // one thread, in order: nothing after the failing position
  EXPECT_EQ(later.load(), 0);
}

}  // namespace
}  // namespace vantel::system

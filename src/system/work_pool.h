// The data-parallel work pool: an indexed parallel map whose results come back in input order.
//
// parallel_map runs work(i) exactly once for every i in [0, count) and stores each result at its
// position, so nothing needs sorting afterwards. With one item the calling thread does the work
// itself; with more, up to `thread_count` worker threads pull positions from one atomic counter
// while the calling thread only waits. When the system cannot start as many threads as asked (an
// address-space or process limit), the pool goes on with those it could start; when it could start
// none, the calling thread works through the positions itself. An exception thrown by work(i)
// stops the handing out of further positions; once every worker has stopped, the first such
// exception is rethrown on the calling thread. Later exceptions from other workers are passed to
// `on_later_exception` on the thread that raised them (for instance to report them), and are
// otherwise dropped.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace vantel::system {

// The two environment settings that size the pool, the current one first.
inline constexpr std::string_view POOL_THREADS_SETTING = "VANTEL_THREADS";
inline constexpr std::string_view POOL_THREADS_OLDER_SETTING = "VANTEL_NUM_CPUS";

// The pool size from the two settings' values (nullopt when a setting is absent) and the number of
// logical processors (0 when unknown): a positive decimal whole number, optionally with a leading
// "+", in the first setting wins; "0" there means the default; when the first is absent or not
// such a number, the second is read the same way; otherwise the default, one thread per logical
// processor, or one thread when that number is unknown.
std::size_t pool_thread_count(std::optional<std::string_view> setting,
                              std::optional<std::string_view> older_setting,
                              std::size_t logical_processors);

// The pool size for this process, from its environment and its processors.
std::size_t default_pool_thread_count();

using LaterExceptionHandler = std::function<void(std::exception_ptr)>;

// Starts one thread running `body` and returns it. Throws std::system_error or std::bad_alloc when
// the system cannot start another thread; the pool then makes do with the threads it has.
using ThreadStarter = std::function<std::jthread(std::function<void()> body)>;

// Starts an ordinary thread of this process.
std::jthread start_system_thread(std::function<void()> body);

// Runs work(i) for every i in [0, count); see the file comment for threads and exceptions. The
// pool's threads come from `start_thread`.
void parallel_for_each_index(std::size_t count, std::size_t thread_count,
                             const std::function<void(std::size_t)>& work,
                             const LaterExceptionHandler& on_later_exception = {},
                             const ThreadStarter& start_thread = start_system_thread);

// Collects work(i) for every i in [0, count) into a vector in index order.
template <class Result, class Work>
std::vector<Result> parallel_map(std::size_t count, std::size_t thread_count, Work&& work,
                                 const LaterExceptionHandler& on_later_exception = {}) {
  std::vector<std::optional<Result>> slots(count);
  parallel_for_each_index(
      count, thread_count, [&](std::size_t i) { slots[i].emplace(work(i)); }, on_later_exception);
  std::vector<Result> results;
  results.reserve(count);
  for (auto& slot : slots) results.push_back(std::move(*slot));
  return results;
}

}  // namespace vantel::system

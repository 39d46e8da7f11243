#include "system/work_pool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "system/environment.h"

namespace vantel::system {

namespace {

// A decimal whole number with an optional leading "+", nothing else; nullopt otherwise.
std::optional<std::size_t> parse_thread_setting(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::size_t pool_thread_count(std::optional<std::string_view> setting,
                              std::optional<std::string_view> older_setting,
                              std::size_t logical_processors) {
  const std::size_t fallback = logical_processors == 0 ? 1 : logical_processors;
  if (setting) {
    if (auto count = parse_thread_setting(*setting)) return *count == 0 ? fallback : *count;
  }
  if (older_setting) {
    if (auto count = parse_thread_setting(*older_setting); count && *count > 0) return *count;
  }
  return fallback;
}

std::size_t default_pool_thread_count() {
  const std::optional<std::string> setting = environment_variable(POOL_THREADS_SETTING);
  const std::optional<std::string> older_setting = environment_variable(POOL_THREADS_OLDER_SETTING);
  return pool_thread_count(setting, older_setting, std::thread::hardware_concurrency());
}

std::jthread start_system_thread(std::function<void()> body) { return std::jthread(std::move(body)); }

void parallel_for_each_index(std::size_t count, std::size_t thread_count,
                             const std::function<void(std::size_t)>& work,
                             const LaterExceptionHandler& on_later_exception,
                             const ThreadStarter& start_thread) {
  if (count == 0) return;
  if (count == 1) {
    work(0);
    return;
  }

  std::atomic<std::size_t> next_index{0};
  std::atomic<bool> stopped{false};
  std::mutex failure_mutex;
  std::exception_ptr first_failure;

  auto worker = [&] {
    while (!stopped.load(std::memory_order_relaxed)) {
      const std::size_t i = next_index.fetch_add(1);
      if (i >= count) return;
      try {
        work(i);
      } catch (...) {
        stopped.store(true);
        std::unique_lock lock(failure_mutex);
        if (!first_failure) {
          first_failure = std::current_exception();
        } else {
          lock.unlock();
          if (on_later_exception) on_later_exception(std::current_exception());
        }
        return;
      }
    }
  };

  // Never more threads than items: a batch of three files needs no eight idle threads.
  const std::size_t threads = std::max<std::size_t>(1, std::min(thread_count, count));
  std::vector<std::jthread> pool;
  for (std::size_t t = 0; t < threads; ++t) {
    // A thread that cannot start (address space or process limit reached) must not end the batch:
    // the threads already running share out every position between them. Once one start has
    // failed the next would fail the same way, so the pool stops asking.
    try {
      pool.push_back(start_thread(worker));
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  if (pool.empty()) worker();  // not one thread: the caller does the whole batch
  pool.clear();                // joins every worker

  if (first_failure) std::rethrow_exception(first_failure);
}

}  // namespace vantel::system

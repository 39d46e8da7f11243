#include "image/pixel_memory.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "system/work_pool.h"

namespace vantel::image {
namespace {

// Whether `address` lies inside one of this process's mappings.
bool is_mapped(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    fields >> std::hex >> start >> dash >> end;
    if (at >= start && at < end) return true;
  }
  return false;
}

constexpr std::size_t MIB = std::size_t{1} << 20;

// Each case runs on a thread of its own, which starts without spares.
TEST(PixelBuffer, LargeBuffersAreReusedByTheirThreadForSimilarSizes) {
  const std::uint8_t* first = nullptr;
  std::thread([&] {
    {
      PixelBuffer eight(8 * MIB);
      first = eight.data();
    }
    {
      // Five to eight MiB may take the eight-MiB mapping; it must go back with its whole size.
      PixelBuffer five(5 * MIB);
      EXPECT_EQ(five.data(), first);
      five.data()[5 * MIB - 1] = 1;
    }
    {
      PixelBuffer eight_again(8 * MIB);
      EXPECT_EQ(eight_again.data(), first);
      eight_again.data()[8 * MIB - 1] = 1;  // the whole size is still there
    }
    {
      // Far smaller pictures do not hold on to a mapping twice their size.
      PixelBuffer small(4 * MIB - 1);
      EXPECT_NE(small.data(), first);
    }
    // Another thread does not get this thread's spare.
    std::thread([&] {
      PixelBuffer eight(8 * MIB);
      EXPECT_NE(eight.data(), first);
    }).join();
    EXPECT_TRUE(is_mapped(first));
  }).join();
  // The thread's spares went back to the system when it ended.
  EXPECT_FALSE(is_mapped(first));
}

// A thread keeps at most 64 MiB between pictures: a larger buffer goes back at once, and of
// smaller ones the oldest go first.
TEST(PixelBuffer, AThreadKeepsAtMost64MiBAndCanGiveThemBack) {
  std::thread([] {
    const std::uint8_t* huge_address = nullptr;
    {
      PixelBuffer huge(66 * MIB);
      huge_address = huge.data();
      huge.data()[66 * MIB - 1] = 1;
    }
    EXPECT_FALSE(is_mapped(huge_address));

    const std::uint8_t* addresses[3] = {};
    {
      PixelBuffer a(30 * MIB), b(30 * MIB), c(30 * MIB);
      addresses[0] = a.data();
      addresses[1] = b.data();
      addresses[2] = c.data();
    }  // released c, b, a: c is the oldest spare
    EXPECT_FALSE(is_mapped(addresses[2]));
    EXPECT_TRUE(is_mapped(addresses[1]));
    EXPECT_TRUE(is_mapped(addresses[0]));

    release_spare_pixel_memory();
    EXPECT_FALSE(is_mapped(addresses[1]));
    EXPECT_FALSE(is_mapped(addresses[0]));
    PixelBuffer after(30 * MIB);  // taking and keeping spares still works afterwards
    after.data()[30 * MIB - 1] = 1;
  }).join();
}

// The batch relies on this: a work pool's threads keep spares while they convert files and give
// them back when they end, without anyone asking.
TEST(PixelBuffer, PoolThreadsReturnTheirSparesWhenThePoolFinishes) {
  constexpr std::size_t THREADS = 2;
  const std::uint8_t* addresses[THREADS] = {};
  bool kept_while_running[THREADS] = {};
  // Each thread waits for the other inside its item, so each takes exactly one item and both
  // live at once: no thread starts after another has ended and maps memory where its spare was.
  std::barrier both_released(THREADS);
  system::parallel_for_each_index(THREADS, THREADS, [&](std::size_t i) {
    {
      PixelBuffer buffer(8 * MIB);
      buffer.data()[8 * MIB - 1] = 1;
      addresses[i] = buffer.data();
    }
    both_released.arrive_and_wait();
    kept_while_running[i] = is_mapped(addresses[i]);
  });
  for (std::size_t i = 0; i < THREADS; ++i) {
    EXPECT_TRUE(kept_while_running[i]) << "item " << i;
    EXPECT_FALSE(is_mapped(addresses[i])) << "item " << i;
  }
}

}  // namespace
}  // namespace vantel::image

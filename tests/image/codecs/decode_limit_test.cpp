#include <gtest/gtest.h>

#include "image/codecs/budgeted_heap.h"
#include "image/codecs/fixture_files.h"
#include "image/codecs/png_decoder.h"

namespace vantel::image::codecs {
namespace {

using testing::decode_bytes;
using testing::fixture_bytes;

TEST(DecodeLimit, RasterOfExactlyTheLimitPassesAndOneByteMoreFails) {
  DecodeBudget at_limit;
  EXPECT_TRUE(at_limit.reserve_raster(16384, 8192, PixelLayout::rgba8).has_value());
  EXPECT_EQ(at_limit.remaining(), 0u);
  DecodeBudget over_limit;
  EXPECT_FALSE(over_limit.reserve_raster(16384, 8193, PixelLayout::rgba8).has_value());
  EXPECT_EQ(over_limit.remaining(), DECODE_ALLOC_LIMIT);
}

TEST(DecodeLimit, HugeHeaderInATinyFileFailsBeforeAnyPixel) {
  const auto bytes = fixture_bytes("huge_claim.png");
  ASSERT_LT(bytes.size(), 200u);
  auto result = decode_bytes(decode_png, bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "decoding memory limit exceeded");
}

// The 5 x 3 RGBA fixture needs 60 bytes of raster; libpng's own memory (its structs, zlib's
// window, the row buffers) comes out of the same budget, so the raster alone is not enough.
TEST(DecodeLimit, LibpngWorkingMemoryCountsAgainstTheBudget) {
  const auto bytes = fixture_bytes("rgba8.png");
  EXPECT_FALSE(decode_bytes(decode_png, bytes, 60).has_value());
  EXPECT_TRUE(decode_bytes(decode_png, bytes, 60 + 64 * 1024).has_value());
}

TEST(BudgetedHeap, RefusesBeyondItsLimitAndReusesFreedMemory) {
  EXPECT_EQ(budgeted_malloc(1), nullptr) << "no scope, no memory";
  BudgetedHeapScope heap(100);
  void* a = budgeted_malloc(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(budgeted_malloc(41), nullptr);
  EXPECT_TRUE(heap.limit_hit());
  void* b = budgeted_realloc(a, 100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(budgeted_realloc(b, 101), nullptr);
  budgeted_free(b);
  void* c = budgeted_malloc(100);
  EXPECT_NE(c, nullptr);
  budgeted_free(c);
}

TEST(BudgetedHeap, DrawsFromTheDecodeBudgetAndANestedScopeGivesWayBackToTheOuterOne) {
  DecodeBudget budget(1000);
  BudgetedHeapScope outer(budget);
  void* a = budgeted_malloc(400);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(budget.remaining(), 600u);
  {
    BudgetedHeapScope inner(100);
    EXPECT_EQ(budgeted_malloc(200), nullptr) << "the inner scope's own limit applies";
  }
  void* b = budgeted_malloc(600);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(budget.remaining(), 0u);
  void* c = budgeted_realloc(b, 300);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(budget.remaining(), 300u);
  budgeted_free(a);
  budgeted_free(c);
  EXPECT_EQ(budget.remaining(), 1000u);
}

}  // namespace
}  // namespace vantel::image::codecs

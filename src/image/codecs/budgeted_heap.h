// BudgetedHeapScope: an allocator for C decoding libraries that take malloc/realloc/free hooks
// (libpng's memory functions and the like), so their working memory comes out of the decoding
// budget of the file being decoded.
//
// The hooks are plain functions, as the libraries require; they allocate against the heap scope
// active on the calling thread. Outside any scope every allocation fails.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/codecs/decode_budget.h"

namespace vantel::image::codecs {

// While it lives, the hooks on this thread allocate from a budget: each block is reserved from it
// and given back when freed. A scope opened inside another one (a PNG inside an ICO) takes over
// until it ends, then the outer one is active again. Blocks must be freed before their scope ends.
class BudgetedHeapScope {
 public:
  // Allocates from `budget`, which must outlive the scope.
  explicit BudgetedHeapScope(DecodeBudget& budget);
  // Allocates from a budget of its own of `limit` bytes.
  explicit BudgetedHeapScope(std::uint64_t limit);
  ~BudgetedHeapScope();
  BudgetedHeapScope(const BudgetedHeapScope&) = delete;
  BudgetedHeapScope& operator=(const BudgetedHeapScope&) = delete;

  // True once an allocation was refused because it would have passed the limit.
  bool limit_hit() const { return limit_hit_; }

 private:
  friend void* budgeted_malloc(std::size_t size);
  friend void* budgeted_realloc(void* block, std::size_t size);
  friend void budgeted_free(void* block);
  DecodeBudget own_budget_{0};
  DecodeBudget* budget_;
  BudgetedHeapScope* outer_;
  bool limit_hit_ = false;
};

// malloc: a block of `size` bytes, or nullptr when the active scope's budget would be passed,
// when there is no active scope, or when memory runs out.
void* budgeted_malloc(std::size_t size);
// realloc: as the C function, with the same refusals as budgeted_malloc; a refused call leaves
// `block` untouched.
void* budgeted_realloc(void* block, std::size_t size);
// free: releases a block from budgeted_malloc/budgeted_realloc; nullptr is ignored.
void budgeted_free(void* block);

}  // namespace vantel::image::codecs

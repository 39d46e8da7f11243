// BudgetedHeap: an allocator for C decoding libraries that take malloc/realloc/free hooks
// (stb_image, qoi.h), so their working memory stays inside what remains of the decoding budget.
//
// The hooks are plain functions, as the libraries require; they allocate against the heap scope
// active on the calling thread. Outside any scope every allocation fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantel::image::codecs {

// Makes `limit` bytes available to the hooks on this thread while it lives. Memory freed
// through the hooks becomes available again. Scopes do not nest.
class BudgetedHeapScope {
 public:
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
  std::uint64_t limit_;
  std::uint64_t in_use_ = 0;
  bool limit_hit_ = false;
};

// malloc: a block of `size` bytes, or nullptr when the active scope's limit would be passed,
// when there is no active scope, or when memory runs out.
void* budgeted_malloc(std::size_t size);
// realloc: as the C function, with the same refusals as budgeted_malloc; a refused call leaves
// `block` untouched.
void* budgeted_realloc(void* block, std::size_t size);
// free: releases a block from budgeted_malloc/budgeted_realloc; nullptr is ignored.
void budgeted_free(void* block);

}  // namespace vantel::image::codecs

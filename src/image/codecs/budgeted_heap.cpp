#include "image/codecs/budgeted_heap.h"

#include <cstdlib>
#include <cstring>

namespace vantel::image::codecs {

namespace {

thread_local BudgetedHeapScope* active_scope = nullptr;

// Each block starts with its size, padded so that the caller's bytes keep malloc's alignment.
constexpr std::size_t HEADER_SIZE = alignof(std::max_align_t);

std::size_t block_size(void* block) {
  std::size_t size;
  std::memcpy(&size, static_cast<std::uint8_t*>(block) - HEADER_SIZE, sizeof size);
  return size;
}

void* start_of(void* block) { return static_cast<std::uint8_t*>(block) - HEADER_SIZE; }

void* finish_block(void* raw, std::size_t size) {
  std::memcpy(raw, &size, sizeof size);
  return static_cast<std::uint8_t*>(raw) + HEADER_SIZE;
}

}  // namespace

BudgetedHeapScope::BudgetedHeapScope(std::uint64_t limit) : limit_(limit) { active_scope = this; }

BudgetedHeapScope::~BudgetedHeapScope() { active_scope = nullptr; }

void* budgeted_malloc(std::size_t size) {
  BudgetedHeapScope* scope = active_scope;
  if (scope == nullptr) return nullptr;
  if (size > scope->limit_ - scope->in_use_ || size > SIZE_MAX - HEADER_SIZE) {
    scope->limit_hit_ = true;
    return nullptr;
  }
  void* raw = std::malloc(size + HEADER_SIZE);
  if (raw == nullptr) return nullptr;
  scope->in_use_ += size;
  return finish_block(raw, size);
}

void* budgeted_realloc(void* block, std::size_t size) {
  if (block == nullptr) return budgeted_malloc(size);
  BudgetedHeapScope* scope = active_scope;
  if (scope == nullptr) return nullptr;
  const std::size_t old_size = block_size(block);
  const std::uint64_t available = scope->limit_ - scope->in_use_ + old_size;
  if (size > available || size > SIZE_MAX - HEADER_SIZE) {
    scope->limit_hit_ = true;
    return nullptr;
  }
  void* raw = std::realloc(start_of(block), size + HEADER_SIZE);
  if (raw == nullptr) return nullptr;
  scope->in_use_ = scope->in_use_ - old_size + size;
  return finish_block(raw, size);
}

void budgeted_free(void* block) {
  if (block == nullptr) return;
  if (BudgetedHeapScope* scope = active_scope; scope != nullptr) scope->in_use_ -= block_size(block);
  std::free(start_of(block));
}

}  // namespace vantel::image::codecs

/*
 * Routes a C library's malloc, realloc and free through the budget of the innermost
 * BudgetedHeapScope on the calling thread. A scope makes itself active when built and restores the
 * one it replaced when destroyed, so nested scopes must end in reverse order. Each block stores
 * its requested size just ahead of the caller's bytes, and that size, not the header, is what gets
 * reserved and released.
 */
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

BudgetedHeapScope::BudgetedHeapScope(DecodeBudget& budget) : budget_(&budget), outer_(active_scope) {
  active_scope = this;
}

BudgetedHeapScope::BudgetedHeapScope(std::uint64_t limit)
    : own_budget_(limit), budget_(&own_budget_), outer_(active_scope) {
  active_scope = this;
}

BudgetedHeapScope::~BudgetedHeapScope() { active_scope = outer_; }

void* budgeted_malloc(std::size_t size) {
  BudgetedHeapScope* scope = active_scope;
  if (scope == nullptr) return nullptr;
  // Checked before the header is added so size + HEADER_SIZE cannot wrap; either refusal sets
  // limit_hit_, letting the caller tell a budget stop from a plain failure.
  if (size > SIZE_MAX - HEADER_SIZE || !scope->budget_->reserve(size)) {
    scope->limit_hit_ = true;
    return nullptr;
  }
  void* raw = std::malloc(size + HEADER_SIZE);
  if (raw == nullptr) {
    // The reservation is undone when malloc fails, so the budget counts only blocks that exist.
    scope->budget_->release(size);
    return nullptr;
  }
  return finish_block(raw, size);
}

void* budgeted_realloc(void* block, std::size_t size) {
  if (block == nullptr) return budgeted_malloc(size);
  BudgetedHeapScope* scope = active_scope;
  if (scope == nullptr) return nullptr;
  const std::size_t old_size = block_size(block);
  // Only growth is reserved up front; a shrink is released after realloc succeeds, so a refused or
  // failed call leaves the budget as it was.
  if (size > SIZE_MAX - HEADER_SIZE || (size > old_size && !scope->budget_->reserve(size - old_size))) {
    scope->limit_hit_ = true;
    return nullptr;
  }
  void* raw = std::realloc(start_of(block), size + HEADER_SIZE);
  if (raw == nullptr) {
    if (size > old_size) scope->budget_->release(size - old_size);
    return nullptr;
  }
  if (size < old_size) scope->budget_->release(old_size - size);
  return finish_block(raw, size);
}

void budgeted_free(void* block) {
  if (block == nullptr) return;
  if (BudgetedHeapScope* scope = active_scope; scope != nullptr) scope->budget_->release(block_size(block));
  std::free(start_of(block));
}

}  // namespace vantel::image::codecs

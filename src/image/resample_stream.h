// Resizing a picture whose rows arrive one at a time from the top, as a decoder produces them,
// without ever holding the whole source picture.
#pragma once

#include <cstdint>
#include <memory>

#include "image/picture.h"

namespace vantel::image {

class GroupResampler;

// One resize of a source_width x source_height picture to target_width x target_height, fed
// with the source's rows in order. Each target row is made as soon as the source rows it needs
// have arrived, and only the source rows that later target rows still need are kept: the widest
// span of source rows that one group of target rows reads, at most the whole source. The samples
// are those of resize_to_size on the whole picture, bit for bit.
class RowStreamResize {
 public:
  // Every side must be at least 1. Allocates the target picture and the work memory up front, so
  // that taking rows never allocates; throws std::bad_alloc when they cannot be had.
  RowStreamResize(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                  std::uint32_t target_width, std::uint32_t target_height);
  ~RowStreamResize();
  RowStreamResize(const RowStreamResize&) = delete;
  RowStreamResize& operator=(const RowStreamResize&) = delete;

  // At least the bytes that the constructor allocates for this resize (the target, the rows it
  // keeps and the work memory), worked out without allocating or walking the rows. Saturates at
  // UINT64_MAX.
  static std::uint64_t memory_needed(std::uint32_t source_width, std::uint32_t source_height, PixelLayout layout,
                                     std::uint32_t target_width, std::uint32_t target_height);

  // Writable memory for source row y, which the caller fills before asking for the next row.
  // Rows are asked for in order, 0 first, each once; asking for row y says that rows 0 .. y - 1
  // are complete, and makes every target row that needs no source row below them.
  std::uint8_t* source_row(std::uint32_t y);

  // Once every source row has been filled: makes the remaining target rows and hands over the
  // resized picture. Call once.
  Picture finish();

  // How many source rows it keeps at most.
  std::uint32_t held_source_rows() const { return ring_rows_; }

 private:
  // Makes the target rows whose source rows all lie above row `complete`.
  void make_target_rows_above(std::uint64_t complete);

  // The target first: its size is the first thing that may not fit, and the resampler's tables
  // grow with it.
  Picture target_;
  std::unique_ptr<GroupResampler> resampler_;
  PixelBuffer ring_;
  std::size_t source_row_bytes_ = 0;
  std::uint32_t ring_rows_ = 1;
  std::uint64_t next_target_row_ = 0;
  // The end of the source rows that the group at next_target_row_ reads; 0 until worked out.
  std::uint32_t next_group_end_ = 0;
};

}  // namespace vantel::image

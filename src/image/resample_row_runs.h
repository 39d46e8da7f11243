// How the source rows of a group divide into runs that count for the same target rows, internal
// to the resampler's vertical kernels. The wider kernels read each source vector once and add it
// to every target row of its run, so a group's sums take one pass over its source rows.
#pragma once

#include <cstdint>
#include <vector>

#include "image/resample_shapes.h"
#include "image/resample_weights.h"

namespace vantel::image {

// Source rows first .. end - 1 of a group (counted from its first row) that count for the same
// target rows: bit t of `targets` is set for each target row t whose window takes them. Windows
// that move forward make each run's targets a contiguous range of bits.
struct RowRun {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  unsigned targets = 0;
};

// A group's source rows as runs, with each row's weight for each target row.
struct GroupRuns {
  // weights[j][t]: the weight of the group's source row j (source row lo + j) in target row t, 0
  // where t's window does not take it.
  alignas(64) float weights[MAX_HELD_ROWS][ROW_GROUP];
  RowRun runs[MAX_HELD_ROWS];
  std::uint32_t count = 0;
};

// The runs of a group of rows_in_group target rows with these windows and weights, whose source
// rows lo .. hi - 1 are at most MAX_HELD_ROWS (see sum_source_rows).
void find_row_runs(const SourceWindow* windows, const std::vector<float>* weights, std::uint32_t rows_in_group,
                   std::uint32_t lo, std::uint32_t hi, GroupRuns& runs);

}  // namespace vantel::image

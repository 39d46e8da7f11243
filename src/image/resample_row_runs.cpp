/*
 * Splits a group's source rows into runs of neighbouring rows that feed the same set of target
 * rows, recording each row's weight for every target row on the way.
 */
#include "image/resample_row_runs.h"

namespace vantel::image {

void find_row_runs(const SourceWindow* windows, const std::vector<float>* weights, std::uint32_t rows_in_group,
                   std::uint32_t lo, std::uint32_t hi, GroupRuns& runs) {
  runs.count = 0;
  for (std::uint32_t j = 0; j < hi - lo; ++j) {
    const std::uint32_t source_row = lo + j;
    unsigned targets = 0;
    for (std::uint32_t t = 0; t < ROW_GROUP; ++t) {
      // Target t takes the row only if t is one of the group's real rows and the row lies in t's
      // window; the unsigned difference is formed only after source_row >= first holds.
      const bool inside = t < rows_in_group && source_row >= windows[t].first &&
                          source_row - windows[t].first < windows[t].count;
      runs.weights[j][t] = inside ? weights[t][source_row - windows[t].first] : 0.0f;
      if (inside) targets |= 1u << t;
    }
    // A row with the same targets as the previous run extends it, so runs.count stays at most hi -
    // lo.
    if (runs.count > 0 && runs.runs[runs.count - 1].targets == targets) {
      runs.runs[runs.count - 1].end = j + 1;
    } else {
      runs.runs[runs.count++] = RowRun{j, j + 1, targets};
    }
  }
}

}  // namespace vantel::image

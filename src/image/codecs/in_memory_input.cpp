/*
 * Reads the rest of a source into one buffer and charges that buffer to the budget.
 */
#include "image/codecs/in_memory_input.h"

namespace vantel::image::codecs {

std::expected<std::vector<std::uint8_t>, ImageError> read_input_into_memory(ByteSource& source,
                                                                              DecodeBudget& budget) {
  // Reading is capped at what the budget still has; exactly the bytes read are then reserved.
  auto bytes = source.read_all(budget.remaining());
  if (!bytes) return std::unexpected(bytes.error());
  if (auto reserved = budget.reserve(bytes->size()); !reserved) return std::unexpected(reserved.error());
  return bytes;
}

}  // namespace vantel::image::codecs

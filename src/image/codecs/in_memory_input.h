// Reading a whole input file into memory for libraries that decode from one buffer.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"

namespace vantel::image::codecs {

// Everything left in `source`, charged to `budget` as working memory. Fails when the bytes
// would not fit in what remains of the budget, or when reading fails.
std::expected<std::vector<std::uint8_t>, ImageError> read_input_into_memory(ByteSource& source,
                                                                              DecodeBudget& budget);

}  // namespace vantel::image::codecs

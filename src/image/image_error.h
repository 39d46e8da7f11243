// ImageError: the one error value of the image layer: why a picture file could not be decoded,
// a picture could not be encoded, or an output file could not be written. The message is for
// diagnostics only; the engine maps every image error to a fixed code.
#pragma once

#include <string>

namespace vantel::image {

struct ImageError {
  std::string message;
};

}  // namespace vantel::image

// CodecError: why a picture file could not be decoded or a picture could not be encoded.
// The message is for diagnostics only; the engine maps every codec error to a fixed code.
#pragma once

#include <string>

namespace vantel::platform {

struct CodecError {
  std::string message;
};

}  // namespace vantel::platform

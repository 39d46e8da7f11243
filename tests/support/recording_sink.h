// An output sink that keeps what it is given, so a test can read the event lines that a step
// would have printed to standard output.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "system/console.h"

namespace vantel::testing {

class RecordingSink final : public system::OutputSink {
 public:
  std::expected<std::size_t, system::OsError> write_some(const char* data, std::size_t size) override {
    bytes.append(data, size);
    return size;
  }
  std::string bytes;
};

}  // namespace vantel::testing

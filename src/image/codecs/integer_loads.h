// Reading fixed-width integers out of file bytes whose byte order the format fixes, independent of
// the host's own order and of the bytes' alignment.
#pragma once

#include <cstdint>

namespace vantel::image::codecs {

// The little-endian 16-bit value at `bytes` (two bytes must be readable).
constexpr std::uint16_t load_u16_le(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The big-endian 16-bit value at `bytes` (two bytes must be readable).
constexpr std::uint16_t load_u16_be(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The little-endian 32-bit value at `bytes` (four bytes must be readable).
constexpr std::uint32_t load_u32_le(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
         (std::uint32_t{bytes[3]} << 24);
}

// The big-endian 32-bit value at `bytes` (four bytes must be readable).
constexpr std::uint32_t load_u32_be(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

}  // namespace vantel::image::codecs

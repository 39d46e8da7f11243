// Small files whose headers claim pictures of a chosen size, one builder per format, for tests of
// the decoding limit. Only the headers are complete: the pixel data that follows is a few bytes at
// most, so a decoder that trusts the claimed size and allocates for it shows up at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantel::image::codecs::testing {

using Bytes = std::vector<std::uint8_t>;

// PNG with this IHDR (colour type 0 gray, 2 RGB, 6 RGBA; interlace 0 or 1), a short IDAT and no IEND.
Bytes png_claiming(std::uint32_t width, std::uint32_t height, int colour_type, int bit_depth, int interlace = 0);
// JPEG up to its first scan with 1 (gray) or 3 components, baseline or progressive.
Bytes jpeg_claiming(std::uint16_t width, std::uint16_t height, int components, bool progressive);
// GIF whose logical screen and first frame have the given sizes.
Bytes gif_claiming(std::uint16_t screen_width, std::uint16_t screen_height, std::uint16_t frame_width,
                   std::uint16_t frame_height);
// Lossless WebP (sides 1..16384) with or without alpha.
Bytes webp_lossless_claiming(std::uint32_t width, std::uint32_t height, bool alpha);
// Uncompressed TIFF of `samples` 8-bit samples per pixel in one strip.
Bytes tiff_claiming(std::uint32_t width, std::uint32_t height, int samples);
// Scan-line OpenEXR with half R, G and B channels and this data window, no compression.
Bytes exr_claiming(std::uint32_t width, std::uint32_t height);
// DDS with DXT1 blocks.
Bytes dds_claiming(std::uint32_t width, std::uint32_t height);
// ICO whose one entry is the given PNG.
Bytes ico_with_png(const Bytes& png);
// Binary PPM, maxval 255.
Bytes ppm_claiming(std::uint32_t width, std::uint32_t height);
Bytes farbfeld_claiming(std::uint32_t width, std::uint32_t height);
// 24-bit BMP with a 40-byte info header; a negative height is stored top-down.
Bytes bmp_claiming(std::int32_t width, std::int32_t height);
// Uncompressed 24-bit true-colour TGA.
Bytes tga_claiming(std::uint16_t width, std::uint16_t height);
// Run-length Radiance HDR.
Bytes hdr_claiming(std::uint32_t width, std::uint32_t height);
// QOI with 3 or 4 channels.
Bytes qoi_claiming(std::uint32_t width, std::uint32_t height, int channels);

// Complete files of any size whose every pixel is zero (PNG: filter type None, then zero samples),
// kept small by their compression: for decoding rasters close to the limit.
Bytes png_all_zero(std::uint32_t width, std::uint32_t height, int colour_type);
// A baseline gray JPEG whose every block is flat mid-gray (128), two bits per block.
Bytes jpeg_all_mid_gray(std::uint16_t width, std::uint16_t height);
// GIF whose every pixel is palette entry 0, opaque black; LZW codes grow along the run of zeros.
Bytes gif_all_black(std::uint16_t width, std::uint16_t height);
// 8-bit gray TIFF of zeros in PackBits strips of 64 rows (each run of 128 zeros is two bytes).
Bytes tiff_all_zero(std::uint32_t width, std::uint32_t height);
// DXT1 blocks of all zero bytes: opaque black.
Bytes dds_all_black(std::uint32_t width, std::uint32_t height);

// One hostile file: what it is, the extension that selects its decoder, and its bytes.
struct ClaimedSizeFile {
  std::string name;
  std::string extension;
  Bytes bytes;
};

// A tiny file in every format whose header claims far more memory than the decoding limit, or a
// raster inside it whose decoding would need far more working memory than is left. Every one of
// them must be refused.
std::vector<ClaimedSizeFile> hostile_files();

}  // namespace vantel::image::codecs::testing

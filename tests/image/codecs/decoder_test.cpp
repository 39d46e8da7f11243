/*
 * Checks that format_for_extension maps a path to an ImageFormat by the text after the last dot of
 * the last path component. Only ASCII letters fold case, and a path with no such extension, or one
 * the table lacks, gives no format.
 */
#include "image/codecs/decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantel::image::codecs {
namespace {

TEST(DecoderForPath, ReadsTheExtensionOfTheLastComponentWithoutRegardToAsciiCase) {
  // A name that is only a dot and an extension has no extension. Trailing spaces, extra letters
  // and non-ASCII bytes never match, and farbfeld is recognised only as ff.
  const std::vector<std::pair<std::string, std::optional<ImageFormat>>> cases = {
      {"a.png", ImageFormat::png},         {"a.apng", ImageFormat::png},      {"PHOTO.JPG", ImageFormat::jpeg},
      {"x.Jpeg", ImageFormat::jpeg},       {"x.jfif", ImageFormat::jpeg},     {"x.gif", ImageFormat::gif},
      {"x.webp", ImageFormat::webp},       {"scan.TiFf", ImageFormat::tiff},  {"x.tif", ImageFormat::tiff},
      {"x.tga", ImageFormat::tga},         {"x.BMP", ImageFormat::bmp},       {"x.hdr", ImageFormat::hdr},
      {"x.exr", ImageFormat::exr},         {"x.qoi", ImageFormat::qoi},       {"x.avif", ImageFormat::avif},
      {"x.dds", ImageFormat::dds},         {"x.pbm", ImageFormat::pnm},       {"x.pam", ImageFormat::pnm},
      {"x.PPM", ImageFormat::pnm},         {"x.pgm", ImageFormat::pnm},       {"x.pnm", ImageFormat::pnm},
      {"x.ICO", ImageFormat::ico},         {"x.ff", ImageFormat::farbfeld},     {"x.farbfeld", std::nullopt},
      {"dir.jpg/photo.png", ImageFormat::png},  // only the last component counts
      {"archive.tar.png", ImageFormat::png},    // only the last dot counts
      {"..png", ImageFormat::png},              // the last dot is not the first character
      {"photo", std::nullopt},             {"photo.", std::nullopt},          {".png", std::nullopt},
      {"dir.png/photo", std::nullopt},     {"x.jpg ", std::nullopt},          {"x.pngx", std::nullopt},
      {"x.svg", std::nullopt},             {"x.jp\xC3\xA9g", std::nullopt},   {"x.\xFF\xFEpng", std::nullopt},
      {"x.\xC4\xB0NG", std::nullopt},  // only A to Z fold: a dotted capital I is not an i
  };
  // The name is streamed with a failure, so the failing case shows.
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(format_for_extension(name), expected) << name;
  }
}

}  // namespace
}  // namespace vantel::image::codecs

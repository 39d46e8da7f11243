#include "image/codecs/decoder.h"

#include <new>
#include <string>
#include <string_view>

#include "image/codecs/bmp_decoder.h"
#include "image/codecs/dds_decoder.h"
#include "image/codecs/exr_decoder.h"
#include "image/codecs/farbfeld_decoder.h"
#include "image/codecs/gif_decoder.h"
#include "image/codecs/hdr_decoder.h"
#include "image/codecs/ico_decoder.h"
#include "image/codecs/jpeg_decoder.h"
#include "image/codecs/png_decoder.h"
#include "image/codecs/pnm_decoder.h"
#include "image/codecs/qoi_decoder.h"
#include "image/codecs/tga_decoder.h"
#include "image/codecs/tiff_decoder.h"
#include "image/codecs/webp_decoder.h"

namespace vantel::image::codecs {

namespace {

struct ExtensionEntry {
  std::string_view extension;
  ImageFormat format;
};

// Layout each decoder delivers (see the adapters' headers for the details):
//   PNG, APNG  gray8/16, gray_alpha8/16, rgb8/16, rgba8/16 as stored; palette -> rgb8, or rgba8
//              with tRNS; tRNS on gray or RGB adds alpha. APNG: the default image.
//   JPEG       gray8 for one component, else rgb8; CMYK/YCCK converted to rgb8.
//   GIF        rgba8 always (first frame on the logical screen, transparent outside it).
//   WebP       rgba8 when the alpha flag is set, else rgb8. Animated files are refused.
//   TIFF       8/16-bit gray, gray_alpha, rgb, rgba as stored; 12-bit samples as 16-bit; float
//              samples as rgb32f/rgba32f (gray spread over R, G, B); other variants
//              gray8/gray_alpha8 or rgb8/rgba8. First image only.
//   TGA        gray8 for 8-bit gray (and maps of 8-bit entries), gray_alpha8 for 16-bit gray, rgb8
//              for 15/16/24-bit colour, rgba8 for 32-bit colour; a colour map's entries decide.
//   BMP        rgba8 with an alpha bit field or at 32 bits without bit fields, else rgb8.
//   DDS        rgba8 for DXT1/3/5; uncompressed rgba8 with an alpha mask, else rgb8; the DX10
//              header's BC1 to BC3 and 8-bit RGBA/BGRA formats as their older twins.
//   ICO        rgba8 always (the largest entry; PNG entries widened to it).
//   HDR        rgb32f.
//   OpenEXR    rgb32f, or rgba32f with an A channel; luminance/chroma files converted to RGB(A).
//   PNM        PBM gray8; PGM gray8/16; PPM rgb8/16; PAM by its tuple type, 8- or 16-bit by maxval.
//   farbfeld   rgba16.
//   QOI        rgb8 or rgba8 by the header's channel count.
//   AVIF       recognised, always fails.
constexpr ExtensionEntry EXTENSIONS[] = {
    {"png", ImageFormat::png},   {"apng", ImageFormat::png}, {"jpg", ImageFormat::jpeg}, {"jpeg", ImageFormat::jpeg},
    {"jfif", ImageFormat::jpeg}, {"gif", ImageFormat::gif},  {"webp", ImageFormat::webp}, {"tif", ImageFormat::tiff},
    {"tiff", ImageFormat::tiff}, {"tga", ImageFormat::tga},  {"dds", ImageFormat::dds},   {"bmp", ImageFormat::bmp},
    {"ico", ImageFormat::ico},   {"hdr", ImageFormat::hdr},  {"exr", ImageFormat::exr},   {"pbm", ImageFormat::pnm},
    {"pam", ImageFormat::pnm},   {"ppm", ImageFormat::pnm},  {"pgm", ImageFormat::pnm},   {"pnm", ImageFormat::pnm},
    {"ff", ImageFormat::farbfeld}, {"qoi", ImageFormat::qoi}, {"avif", ImageFormat::avif},
};

// Every table entry is ASCII, so an extension with any other byte (which includes every one that
// is not valid UTF-8) can match nothing.
std::optional<std::string> lowercase_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Hands a picture that its decoder made whole to `receiver`.
std::expected<void, ImageError> deliver_whole(std::expected<Picture, ImageError> picture, PictureReceiver& receiver) {
  if (!picture) return std::unexpected(picture.error());
  receiver.take_whole(std::move(*picture));
  return {};
}

// The decoder of `format` into `receiver`: row by row where the decoder produces rows from the
// top, whole otherwise.
std::expected<void, ImageError> run_decoder(ImageFormat format, ByteSource& source, DecodeBudget& budget,
                                            PictureReceiver& receiver) {
  switch (format) {
    case ImageFormat::png: return decode_png(source, budget, receiver);
    case ImageFormat::jpeg: return decode_jpeg(source, budget, receiver);
    case ImageFormat::tiff: return decode_tiff(source, budget, receiver);
    case ImageFormat::pnm: return decode_pnm(source, budget, receiver);
    case ImageFormat::farbfeld: return decode_farbfeld(source, budget, receiver);
    case ImageFormat::qoi: return decode_qoi(source, budget, receiver);
    case ImageFormat::gif: return deliver_whole(decode_gif(source, budget), receiver);
    case ImageFormat::webp: return deliver_whole(decode_webp(source, budget), receiver);
    case ImageFormat::tga: return deliver_whole(decode_tga(source, budget), receiver);
    case ImageFormat::dds: return deliver_whole(decode_dds(source, budget), receiver);
    case ImageFormat::bmp: return deliver_whole(decode_bmp(source, budget), receiver);
    case ImageFormat::ico: return deliver_whole(decode_ico(source, budget), receiver);
    case ImageFormat::hdr: return deliver_whole(decode_hdr(source, budget), receiver);
    case ImageFormat::exr: return deliver_whole(decode_exr(source, budget), receiver);
    case ImageFormat::avif: return std::unexpected(ImageError{"AVIF: no decoder for this format"});
  }
  return std::unexpected(ImageError{"no decoder for this format"});
}

class CloseWhenDone {
 public:
  explicit CloseWhenDone(FileByteSource& source) : source_(source) {}
  ~CloseWhenDone() { source_.close(); }
  CloseWhenDone(const CloseWhenDone&) = delete;
  CloseWhenDone& operator=(const CloseWhenDone&) = delete;

 private:
  FileByteSource& source_;
};

}  // namespace

std::optional<ImageFormat> format_for_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  const auto extension = lowercase_ascii(std::string_view(name).substr(dot + 1));
  if (!extension) return std::nullopt;
  for (const ExtensionEntry& entry : EXTENSIONS) {
    if (entry.extension == *extension) return entry.format;
  }
  return std::nullopt;
}

std::expected<OpenedImage, ImageError> open_image(const std::filesystem::path& path) {
  auto source = FileByteSource::open(path);
  if (!source) return std::unexpected(source.error());
  return OpenedImage{std::move(*source), format_for_extension(path)};
}

std::expected<void, ImageError> decode_image(OpenedImage&& image, DecodeBudget& budget, PictureReceiver& receiver) {
  CloseWhenDone close(image.source);
  if (!image.format) return std::unexpected(ImageError{"no decoder for this file extension"});
  // Allocations stay within the decoding limit, but the system may still refuse them; that is
  // this file's failure, not the engine's.
  try {
    return run_decoder(*image.format, image.source, budget, receiver);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ImageError{"out of memory while decoding"});
  }
}

std::expected<Picture, ImageError> decode_image(OpenedImage&& image, DecodeBudget& budget) {
  return decode_whole([&](PictureReceiver& receiver) { return decode_image(std::move(image), budget, receiver); });
}

}  // namespace vantel::image::codecs

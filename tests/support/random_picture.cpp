/*
 * Fills a freshly allocated picture with random samples, using one fill loop per sample type.
 */
#include "support/random_picture.h"

namespace vantel::testing {

using image::Picture;
using image::SampleType;

Picture random_picture(std::uint32_t width, std::uint32_t height, image::PixelLayout layout, std::mt19937& rng) {
  Picture picture = Picture::allocate(width, height, layout);
  switch (image::sample_type(layout)) {
    case SampleType::u8:
      // Casting a 32-bit draw keeps its low bits, so the samples cover 0 to 255 evenly.
      for (auto& v : picture.samples<std::uint8_t>()) v = std::uint8_t(rng());
      break;
    case SampleType::u16:
      for (auto& v : picture.samples<std::uint16_t>()) v = std::uint16_t(rng());
      break;
    case SampleType::f32: {
      // A range 1.5 wide puts about a third of the float samples outside 0..1.
      std::uniform_real_distribution<float> dist(-0.25f, 1.25f);
      for (auto& v : picture.samples<float>()) v = dist(rng);
      break;
    }
  }
  return picture;
}

}  // namespace vantel::testing

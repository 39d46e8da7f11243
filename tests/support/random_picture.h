// Pictures of random samples for tests of code that must treat every sample value alike.
#pragma once

#include <cstdint>
#include <random>

#include "image/picture.h"

namespace vantel::testing {

// Every layout a picture can have.
constexpr image::PixelLayout ALL_LAYOUTS[] = {
    image::PixelLayout::gray8,  image::PixelLayout::gray_alpha8,  image::PixelLayout::rgb8,
    image::PixelLayout::rgba8,  image::PixelLayout::gray16,       image::PixelLayout::gray_alpha16,
    image::PixelLayout::rgb16,  image::PixelLayout::rgba16,       image::PixelLayout::rgb32f,
    image::PixelLayout::rgba32f,
};

// A width x height picture of `layout` with random samples over the layout's whole range; float
// samples also stray outside 0..1, as HDR pictures do, so that clamping is exercised.
image::Picture random_picture(std::uint32_t width, std::uint32_t height, image::PixelLayout layout,
                              std::mt19937& rng);

}  // namespace vantel::testing

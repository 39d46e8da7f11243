// Decoder for the PNM family: PBM, PGM and PPM in their plain-text (P1, P2, P3) and binary (P4,
// P5, P6) forms, and PAM (P7).
#pragma once

#include <expected>

#include "image/codecs/byte_source.h"
#include "image/image_error.h"
#include "image/codecs/decode_budget.h"
#include "image/codecs/picture_receiver.h"
#include "image/picture.h"

namespace vantel::image::codecs {

// Decodes the first image of a PNM or PAM file.
//
// Layouts: PBM gives gray8 with 1 (black) as 0 and 0 (white) as 255; PGM gives gray8 for a maxval
// up to 255 and gray16 above; PPM likewise rgb8 or rgb16; PAM gives the layout of its TUPLTYPE
// (BLACKANDWHITE and GRAYSCALE gray, their _ALPHA variants gray with alpha, RGB, RGB_ALPHA; with no
// TUPLTYPE the DEPTH of 1 to 4 decides), 8-bit for a maxval up to 255 and 16-bit above. Samples of
// a maxval other than 255 or 65535 are stretched onto the full 8- or 16-bit range, rounded to the
// nearest value with halves going up.
//
// The raster is reserved from `budget` once the header is read, before any row; beyond it only a
// small fixed read buffer is held. Fails with an ImageError on a malformed header, a side of 0, a
// maxval outside 1..65535, a sample above the maxval, a raster over the budget, or data that ends
// early. Rows go to `receiver` as they are read, from the top.
std::expected<void, ImageError> decode_pnm(ByteSource& source, DecodeBudget& budget, PictureReceiver& receiver);

// The same into a whole picture.
std::expected<Picture, ImageError> decode_pnm(ByteSource& source, DecodeBudget& budget);

}  // namespace vantel::image::codecs

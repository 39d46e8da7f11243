// Readers of the three optional step records of the options: Resize, Watermark and Rename.
//
// Each skips white space and reads its record in object or array form (see record_form.h), leaving
// the cursor behind the closing brace or bracket, or returns the reader's error.
#pragma once

#include "request/json_reader.h"
#include "request/request.h"

namespace vantel::request {

// Keys width, height ("u32") and keepAspect ("a boolean"); all required.
JsonResult<Resize> read_resize(JsonReader& reader);
// Keys type, value ("a string"), opacity ("f32") and position ("a string"); all required.
JsonResult<Watermark> read_watermark(JsonReader& reader);
// Keys prefix ("a string") and start ("usize"); both required.
JsonResult<Rename> read_rename(JsonReader& reader);

}  // namespace vantel::request

// Readers of single typed values (the fields of the request's records).
//
// Each skips white space in front of its value, reads one value and leaves the cursor just behind
// it. A value of the wrong kind fails with the invalid-type error naming the reader's expecting
// text; an integer out of the type's range with the invalid-value error; the end of the text with
// "EOF while parsing a value"; a byte that starts no value with "expected value".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "request/json_reader.h"

namespace vantel::request {

// An integer from 0 to 255 ("u8").
JsonResult<std::uint8_t> json_read_u8(JsonReader& reader);
// An integer from 0 to 4294967295 ("u32").
JsonResult<std::uint32_t> json_read_u32(JsonReader& reader);
// An integer from 0 to 18446744073709551615 ("usize").
JsonResult<std::uint64_t> json_read_u64(JsonReader& reader);
// Any number, rounded to the nearest 32-bit float; beyond the 32-bit range it becomes an infinity
// of its sign ("f32").
JsonResult<float> json_read_f32(JsonReader& reader);
// true or false ("a boolean").
JsonResult<bool> json_read_bool(JsonReader& reader);
// A string, unescaped into a text of its own ("a string").
JsonResult<std::string> json_read_string(JsonReader& reader);
// An array of strings, each becoming a path from its unescaped bytes ("a sequence" for the list,
// "path string" for an element). Any number of elements, none included.
JsonResult<std::vector<std::filesystem::path>> json_read_path_list(JsonReader& reader);

// Rounds a 64-bit float to the nearest 32-bit float, ties to even, with infinities beyond the range.
float round_to_f32(double value);

}  // namespace vantel::request

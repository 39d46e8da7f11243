/*
 * Ties each step record to a constant RecordForm table of member pointer, value reader and key, so
 * that the three public readers are single calls into the shared form reading.
 */
#include "request/step_records_reader.h"

#include "request/json_value_readers.h"
#include "request/record_form.h"

namespace vantel::request {
namespace {

// width and height pass through the u32 reader; keepAspect must be a JSON boolean.
constexpr RecordForm RESIZE_FORM("struct Resize", {
    field<&Resize::width, json_read_u32>("width"),
    field<&Resize::height, json_read_u32>("height"),
    field<&Resize::keep_aspect, json_read_bool>("keepAspect"),
});

// type, value and position are taken as plain strings with no check of their words here; opacity
// goes through the f32 reader.
constexpr RecordForm WATERMARK_FORM("struct Watermark", {
    field<&Watermark::type, json_read_string>("type"),
    field<&Watermark::value, json_read_string>("value"),
    field<&Watermark::opacity, json_read_f32>("opacity"),
    field<&Watermark::position, json_read_string>("position"),
});

// start is read by the 64-bit unsigned reader.
constexpr RecordForm RENAME_FORM("struct Rename", {
    field<&Rename::prefix, json_read_string>("prefix"),
    field<&Rename::start, json_read_u64>("start"),
});

}  // namespace

// Each reader returns what the form's read gives, the record or the reader's error, unchanged.
JsonResult<Resize> read_resize(JsonReader& reader) { return RESIZE_FORM.read(reader); }

JsonResult<Watermark> read_watermark(JsonReader& reader) { return WATERMARK_FORM.read(reader); }

JsonResult<Rename> read_rename(JsonReader& reader) { return RENAME_FORM.read(reader); }

}  // namespace vantel::request

#include "request/step_records_reader.h"

#include <array>

#include "request/json_value_readers.h"
#include "request/record_form.h"

namespace vantel::request {
namespace {

constexpr std::array<RecordField, 3> RESIZE_FIELDS{{{"width", true}, {"height", true}, {"keepAspect", true}}};
constexpr RecordShape RESIZE_SHAPE{"struct Resize", "struct Resize with 3 elements", RESIZE_FIELDS};

constexpr std::array<RecordField, 4> WATERMARK_FIELDS{
    {{"type", true}, {"value", true}, {"opacity", true}, {"position", true}}};
constexpr RecordShape WATERMARK_SHAPE{"struct Watermark", "struct Watermark with 4 elements", WATERMARK_FIELDS};

constexpr std::array<RecordField, 2> RENAME_FIELDS{{{"prefix", true}, {"start", true}}};
constexpr RecordShape RENAME_SHAPE{"struct Rename", "struct Rename with 2 elements", RENAME_FIELDS};

}  // namespace

JsonResult<Resize> read_resize(JsonReader& reader) {
  Resize resize;
  auto read = read_record(reader, RESIZE_SHAPE, [&](std::size_t index) -> JsonResult<void> {
    switch (index) {
      case 0: return store_field(json_read_u32(reader), resize.width);
      case 1: return store_field(json_read_u32(reader), resize.height);
      default: return store_field(json_read_bool(reader), resize.keep_aspect);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return resize;
}

JsonResult<Watermark> read_watermark(JsonReader& reader) {
  Watermark watermark;
  auto read = read_record(reader, WATERMARK_SHAPE, [&](std::size_t index) -> JsonResult<void> {
    switch (index) {
      case 0: return store_field(json_read_string(reader), watermark.type);
      case 1: return store_field(json_read_string(reader), watermark.value);
      case 2: return store_field(json_read_f32(reader), watermark.opacity);
      default: return store_field(json_read_string(reader), watermark.position);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return watermark;
}

JsonResult<Rename> read_rename(JsonReader& reader) {
  Rename rename;
  auto read = read_record(reader, RENAME_SHAPE, [&](std::size_t index) -> JsonResult<void> {
    if (index == 0) return store_field(json_read_string(reader), rename.prefix);
    return store_field(json_read_u64(reader), rename.start);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return rename;
}

}  // namespace vantel::request

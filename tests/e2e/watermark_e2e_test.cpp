// The watermark through the whole engine: drawn in its corner, or quietly left out.
#include <gtest/gtest.h>

#include "e2e/engine_harness.h"

namespace vantel::e2e {
namespace {

class WatermarkEndToEndTest : public EngineTest {
 protected:
  testing::ProgramRun convert_with_watermark(const fs::path& mark) {
    // A white 200 x 100 input, so any pixel that is not white comes from the mark.
    write_png(dir / "white.png", solid_picture(200, 100, 255, 255, 255));
    // Full opacity keeps the drawn pixels exactly the mark's color. json_string quotes the path so
    // that it can sit inside the JSON.
    const std::string options = R"({"quality":80,"format":"png","watermark":{"type":"image","value":)" +
                                json_string(mark.string()) + R"(,"opacity":1,"position":"top-left"}})";
    return run_engine((dir / "out").string(), request_json({(dir / "white.png").string()}, options));
  }
};

TEST_F(WatermarkEndToEndTest, WatermarkIsDrawnInTheChosenCorner) {
  // A 400 x 400 opaque red mark, larger than the picture, so its size on the output comes from the
  // picture and not from the mark.
  write_png(dir / "mark.png", solid_picture(400, 400, 255, 0, 0, 255));
  const testing::ProgramRun run = convert_with_watermark(dir / "mark.png");
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  const auto out = decode_rgba8(dir / "out" / "white.png");
  ASSERT_TRUE(out);
  // A fifth of the shorter side: a 20 x 20 square, 20 pixels in from the top-left corner.
  EXPECT_EQ(pixel_text(*out, 20, 20), "255,0,0,255");
  EXPECT_EQ(pixel_text(*out, 39, 39), "255,0,0,255");
  // (19, 19) and (40, 40) are each one pixel outside the square, which covers 20 to 39 on both
  // axes.
  EXPECT_EQ(pixel_text(*out, 19, 19), "255,255,255,255");
  EXPECT_EQ(pixel_text(*out, 40, 40), "255,255,255,255");
  EXPECT_EQ(pixel_text(*out, 170, 70), "255,255,255,255");
}

TEST_F(WatermarkEndToEndTest, MissingWatermarkFileStillWritesTheFile) {
  // A watermark that cannot be read gives no error line and status 0; the picture is written
  // unmarked.
  const testing::ProgramRun run = convert_with_watermark(dir / "no-such-mark.png");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  const auto out = decode_rgba8(dir / "out" / "white.png");
  ASSERT_TRUE(out);
  EXPECT_EQ(pixel_text(*out, 30, 30), "255,255,255,255");
}

}  // namespace
}  // namespace vantel::e2e

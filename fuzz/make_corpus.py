#!/usr/bin/env python3
"""Fills fuzz/corpus/<target>/ with the seed inputs, taken from the test fixtures (names or globs).

Run it again when fixtures change; it only adds and overwrites files named after their source.
The watermark target's seeds are a fixture behind the target's 6-byte prefix (see
targets/watermark_target.cpp); the resize target's are made here, a 10-byte prefix and the bytes
that the source's samples repeat (see targets/resize_target.cpp).
"""
import pathlib
import shutil
import struct

FUZZ_DIR = pathlib.Path(__file__).resolve().parent
FIXTURES = FUZZ_DIR.parent / "tests" / "fixtures"
CORPUS = FUZZ_DIR / "corpus"

DECODER_SEEDS = {
    "png": ["gray16.png", "gray8.png", "gray8_interlaced.png", "gray_alpha8.png", "palette.png",
            "palette_trns.png", "rgb8.png", "rgba16.png", "rgba8.png", "huge_claim.png"],
    "apng": ["animated.apng"],
    "jpeg": ["cmyk.jpg", "gray.jpg", "rgb.jpg"],
    "gif": ["palette.gif"],
    "webp": ["rgb_lossless.webp", "rgba_lossless.webp"],
    "tiff": ["gray16.tif", "palette.tif", "rgb8.tif"],
    "tga": ["rgb.tga", "rgba.tga", "variants/tga_*.tga"],
    "dds": ["own/own_bgra32.dds", "own/own_dxt1.dds", "own/own_dxt3.dds", "own/own_dxt5.dds",
            "own/own_rgb24.dds"],
    "bmp": ["rgb.bmp", "variants/bmp_*.bmp"],
    "ico": ["own/own_bmp1.ico", "own/own_bmp24.ico", "own/own_bmp32.ico", "own/own_bmp32_mask_only.ico",
            "own/own_bmp4.ico", "own/own_bmp8.ico", "own/own_png_entry.ico", "own/own_png_gray16_entry.ico",
            "own/own_png_rgb_entry.ico", "own/own_three_entries.ico"],
    "hdr": ["flat.hdr", "variants/hdr_*.hdr"],
    "exr": ["rgb.exr", "rgba.exr"],
    "pnm": ["own/own_16bit.pgm", "own/own_16bit.ppm", "own/own_binary.pbm", "own/own_binary.pgm",
            "own/own_binary.ppm", "own/own_bw_alpha.pam", "own/own_gray.pam", "own/own_gray_alpha16.pam",
            "own/own_maxval100.pgm", "own/own_maxval1000.pgm", "own/own_maxval1000.ppm",
            "own/own_no_tupltype.pam", "own/own_plain.pbm", "own/own_plain.pgm", "own/own_plain.ppm",
            "own/own_rgb.pam", "own/own_rgba.pam"],
    "farbfeld": ["own/own_rgba.ff"],
    "qoi": ["rgb.qoi", "rgba.qoi"],
}

# The watermark target's extension list, in its order.
WATERMARK_EXTENSIONS = ["png", "jpg", "gif", "webp", "tif", "tga", "dds", "bmp", "ico", "hdr", "exr",
                        "pnm", "ff", "qoi"]
# fixture, picture layout, width - 1, height - 1, corner, opacity x 200
WATERMARK_SEEDS = [
    ("rgba8.png", 3, 99, 79, 3, 160),
    ("gray16.png", 4, 63, 63, 0, 200),
    ("rgb.jpg", 2, 149, 99, 1, 100),
    ("palette.gif", 1, 49, 49, 2, 255),
    ("rgba_lossless.webp", 9, 59, 99, 3, 50),
    ("rgb8.tif", 7, 39, 39, 0, 200),
    ("rgba.tga", 0, 29, 59, 1, 120),
    ("own/own_dxt5.dds", 5, 79, 29, 2, 200),
    ("rgb.bmp", 6, 39, 39, 3, 200),
    ("own/own_three_entries.ico", 3, 199, 199, 0, 180),
    ("flat.hdr", 8, 49, 49, 1, 200),
    ("rgba.exr", 3, 49, 49, 2, 90),
    ("own/own_rgba.pam", 3, 29, 29, 3, 200),
    ("own/own_rgba.ff", 2, 29, 29, 0, 200),
    ("rgba.qoi", 3, 29, 29, 1, 200),
]

# The resize target's layouts and shapes, in its order.
RESIZE_LAYOUTS = ["gray8", "gray_alpha8", "rgb8", "rgba8", "gray16", "gray_alpha16", "rgb16", "rgba16",
                  "rgb32f", "rgba32f"]
RESIZE_SHAPES = ["wide", "tall", "ordinary"]
# Floats for the float layouts' samples: inside 0..1, and past both ends as HDR pictures go.
FLOATS = struct.pack("<6f", 0.25, 0.75, 0.0, 1.0, 3.5, -0.125)
# name, layout, shape, source width, source height, target width, target height, sample bytes
RESIZE_SEEDS = [
    # Bands of many target columns each.
    ("wide_bands", "gray8", "wide", 36000, 1, 200, 2, bytes(range(0, 256, 7))),
    # A source a band and a column wide.
    ("wide_band_and_a_column", "rgb16", "wide", 33001, 1, 40, 1, bytes([0x12, 0x34, 0xff, 0xff, 0, 0, 0x80])),
    # Target columns whose windows are about as wide as a band or wider: bands of one column, and
    # windows that take the whole source.
    ("wide_single_columns", "gray8", "wide", 40000, 1, 5, 1, bytes([10, 200, 30, 250, 0])),
    ("wide_whole_windows", "gray16", "wide", 33000, 1, 3, 1, bytes([0, 0, 255, 255, 1, 128])),
    # Narrowed across and enlarged down.
    ("wide_taller", "gray8", "wide", 33000, 1, 50, 2, bytes([255, 0, 7, 128, 64])),
    # Very tall single columns and a tall picture a few columns wide, enlarged.
    ("tall_column", "rgb16", "tall", 1, 40000, 2, 2, bytes([0xff, 0xff, 0, 0, 0x40, 0x10])),
    ("tall_column_to_row", "rgba32f", "tall", 3, 40000, 2, 1, FLOATS[4:] + FLOATS[:4]),
    ("tall_narrow", "rgba32f", "tall", 3, 600, 2, 150, FLOATS),
    ("ordinary", "rgba8", "ordinary", 32, 24, 15, 49, bytes([255, 0, 0, 0, 0, 0, 255, 255, 9])),
    ("ordinary_gray_enlarged", "gray16", "ordinary", 17, 13, 300, 5, bytes([1, 2, 3, 250, 251])),
    ("ordinary_floats", "rgb32f", "ordinary", 40, 30, 19, 14, FLOATS),
    ("ordinary_empty_target", "rgb32f", "ordinary", 9, 4, 0, 5, FLOATS),
]


def resize_seed(layout, shape, width, height, target_width, target_height, samples):
    """The resize target's input for this resize; the sides must be ones that its shape can give."""
    if shape == "ordinary":
        value = (width - 1) + (height - 1) * 2048
        short = 0
    else:
        long_side, short_side = (width, height) if shape == "wide" else (height, width)
        value, short = long_side - 1, short_side - 1
    if not (value < 1 << 22 and short < 64 and target_width <= 300 and target_height <= 300):
        raise SystemExit(f"no resize input gives {width} x {height} to {target_width} x {target_height}")
    prefix = bytes([RESIZE_LAYOUTS.index(layout), RESIZE_SHAPES.index(shape)]) + value.to_bytes(3, "little")
    prefix += bytes([short]) + target_width.to_bytes(2, "little") + target_height.to_bytes(2, "little")
    return prefix + samples


REQUESTS = {
    "object_form.json": (FUZZ_DIR.parent / "examples" / "request.json").read_text(),
    "array_form.json": '[["x.gif"], [0, "jpg", [1, 2, false], ["text", "", 0, ""], ["p", 7]]]',
    "null_steps.json": '{"files":[],"options":{"quality":1,"format":"png","resize":null,"watermark":null,"rename":null}}',
    "escapes.json": '{"Files":[1,{"a":[]}],"fil\\u0065s":["b.png","d\\u00e9\\ud83d\\ude00.jpg"],'
                    '"options":{"QUALITY":"x","quality":9,"format":{"webp":null},'
                    '"rename":{"prefix":"p","start":18446744073709551615},'
                    '"watermark":{"type":"image","value":"w.png","opacity":2.5e-1,"position":"top-left"}}}',
}


def main():
    for target, names in DECODER_SEEDS.items():
        directory = CORPUS / target
        directory.mkdir(parents=True, exist_ok=True)
        for pattern in names:
            matches = sorted(FIXTURES.glob(pattern))
            if not matches:
                raise SystemExit(f"no fixture matches {pattern}")
            for path in matches:
                shutil.copyfile(path, directory / path.name)

    directory = CORPUS / "watermark"
    directory.mkdir(parents=True, exist_ok=True)
    for name, layout, width, height, corner, opacity in WATERMARK_SEEDS:
        extension = pathlib.Path(name).suffix[1:]
        extension = {"pam": "pnm"}.get(extension, extension)
        prefix = bytes([WATERMARK_EXTENSIONS.index(extension), layout, width, height, corner, opacity])
        (directory / pathlib.Path(name).name).write_bytes(prefix + (FIXTURES / name).read_bytes())

    directory = CORPUS / "resize"
    directory.mkdir(parents=True, exist_ok=True)
    for name, *seed in RESIZE_SEEDS:
        (directory / name).write_bytes(resize_seed(*seed))

    directory = CORPUS / "request"
    directory.mkdir(parents=True, exist_ok=True)
    for name, text in REQUESTS.items():
        (directory / name).write_text(text)


if __name__ == "__main__":
    main()

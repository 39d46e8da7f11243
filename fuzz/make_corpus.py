#!/usr/bin/env python3
"""Fills fuzz/corpus/<target>/ with the seed inputs, taken from the test fixtures (names or globs).

Run it again when fixtures change; it only adds and overwrites files named after their source.
The watermark target's seeds are a fixture behind the target's 6-byte prefix (see
targets/watermark_target.cpp).
"""
import pathlib
import shutil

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

    directory = CORPUS / "request"
    directory.mkdir(parents=True, exist_ok=True)
    for name, text in REQUESTS.items():
        (directory / name).write_text(text)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the small sample images in examples/ that the README's run command converts.

Rerunnable: the images are drawn from formulas, so the output is the same every time.
Needs Pillow (Debian: python3-pil).
"""
import math
import pathlib

from PIL import Image

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"


def sunset(width, height):
    image = Image.new("RGB", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            sky = y / height
            sun = max(0.0, 1.0 - math.hypot(x - width * 0.65, y - height * 0.55) / (height * 0.25))
            pixels[x, y] = (
                int(255 * min(1.0, 0.35 + 0.65 * sky + sun)),
                int(255 * min(1.0, 0.25 + 0.35 * sky + 0.8 * sun)),
                int(255 * max(0.0, 0.6 - 0.5 * sky + 0.2 * sun)),
            )
    return image


def checker(width, height, cell):
    image = Image.new("RGBA", (width, height))
    pixels = image.load()
    for y in range(height):
        for x in range(width):
            on = ((x // cell) + (y // cell)) % 2 == 0
            pixels[x, y] = (30, 140, 220, 255) if on else (250, 250, 250, 160)
    return image


def badge(size):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    pixels = image.load()
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            distance = math.hypot(x - centre, y - centre) / centre
            if distance <= 1.0:
                ring = 0.8 <= distance
                pixels[x, y] = (255, 255, 255, 255) if ring else (220, 40, 60, 200)
    return image


def main():
    EXAMPLES.mkdir(exist_ok=True)
    sunset(320, 200).save(EXAMPLES / "sunset.jpg", quality=88)
    checker(240, 240, 30).save(EXAMPLES / "checker.png")
    sunset(160, 100).convert("P", palette=Image.ADAPTIVE, colors=32).save(EXAMPLES / "small sunset.gif")
    badge(64).save(EXAMPLES / "badge.png")


if __name__ == "__main__":
    main()

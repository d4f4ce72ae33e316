#!/usr/bin/env python3
"""Writes the sample drawing's colour chart, sample_image.ppm, beside this script.

  python3 samples/make_sample_image.py

A binary netpbm (P6) image of 600 x 300 pixels, 2.54 x 1.27 cm at the sample's 600 dpi: the top
half six patches of 100 x 150 pixels, red, yellow, green, cyan, blue, magenta from the left; the
bottom half a grey ramp from black at the left to white at the right (pixel x has the level
x * 255 // 599). Red at the top left and black at the bottom left show on the page whether the
image came out upright and unmirrored.
"""
import os

WIDTH, HEIGHT = 600, 300
PATCHES = [(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (0, 0, 255), (255, 0, 255)]


def pixel(x, y):
    if y < HEIGHT // 2:
        return PATCHES[x // (WIDTH // len(PATCHES))]
    level = x * 255 // (WIDTH - 1)
    return (level, level, level)


def main():
    rows = bytearray()
    for y in range(HEIGHT):  # netpbm rows run from the top
        for x in range(WIDTH):
            rows += bytes(pixel(x, y))
    header = (
        "P6\n"
        "# The sample drawing's colour chart, made by make_sample_image.py: six colour patches\n"
        "# over a grey ramp from black to white.\n"
        f"{WIDTH} {HEIGHT}\n255\n"
    )
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sample_image.ppm")
    with open(path, "wb") as out:
        out.write(header.encode("ascii") + rows)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes a large drawing for measuring the host program's memory and time on it.

  make_drawing.py polylines COUNT OUT.draw   COUNT short polylines (1500000 make about 71 MB)
  make_drawing.py mixed MEGABYTES OUT.draw   every verb, the rendition state changing as it goes

Then, e.g.: /usr/bin/time -v build/bin/ztxplot OUT.draw -c samples/sample.cfg -o out.job
The drawings are made on the spot and never kept in the tree.
"""
import random
import sys

# Inside the sample configuration's A1 window at 600 dpi.
X0, X1, Y0, Y1 = 200, 13500, 200, 19500


def point(rnd):
    return f"{rnd.randint(X0, X1)} {rnd.randint(Y0, Y1)}"


def polylines(count, out):
    rnd = random.Random(540)
    out.write("document large polylines.dwg\ncolor 0 0 0\ncolor_index 1\nweight 2\n")
    for _ in range(count):
        n = 3 if rnd.random() < 0.4 else 4
        out.write("polyline " + " ".join(point(rnd) for _ in range(n)) + "\n")


def mixed(megabytes, out):
    rnd = random.Random(541)
    out.write("document large mixed.dwg\n")
    limit = megabytes * 1000 * 1000
    written = 0
    while written < limit:
        k = rnd.randrange(10)
        if k == 0:
            line = f"color {rnd.randrange(256)} {rnd.randrange(256)} {rnd.randrange(256)}\n"
            line += f"color_index {rnd.randint(1, 8)}\nweight {rnd.randint(1, 6)}\n"
        elif k == 1:
            line = "polygon " + " ".join(point(rnd) for _ in range(rnd.randint(3, 8))) + "\n"
        elif k == 2:
            pts = [f"{rnd.uniform(X0, X1):.2f} {rnd.uniform(Y0, Y1):.2f}" for _ in range(rnd.randint(3, 6))]
            line = "fpolygon " + " ".join(pts) + "\n"
        elif k == 3:
            line = "triangles " + " ".join(point(rnd) for _ in range(rnd.randint(3, 7))) + "\n"
        elif k == 4:
            line = f"dot {point(rnd)}\n"
        elif k == 5:
            r = rnd.randint(10, 400)
            line = f"arc {rnd.randint(1000, 12000)} {rnd.randint(1000, 18000)} {r} {r} 0 {rnd.uniform(0.5, 6.28):.4f} 0\n"
        elif k == 6:
            line = f"pattern {rnd.randint(0, 3)}\nfill {rnd.choice('HSDF')}\n"
        else:
            line = "polyline " + " ".join(point(rnd) for _ in range(rnd.randint(2, 24))) + "\n"
        out.write(line)
        written += len(line)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("polylines", "mixed"):
        sys.exit(__doc__)
    with open(sys.argv[3], "w", encoding="ascii") as f:
        (polylines if sys.argv[1] == "polylines" else mixed)(int(sys.argv[2]), f)

#!/usr/bin/env python3
"""Draws the program's own pointer pictures and writes them as Windows cursor/icon files.

HAND-M.CUR: the hand shown over buttons. drag.ico: the picture of a row being dragged.
Run from the source tree: python3 tools/make_cursors.py data
"""
import struct
import sys
from pathlib import Path

SIZE = 32


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 0.5
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def render(shape, fill, outline):
    """Rows of (r, g, b, a) from the top: outline where the shape meets the outside."""
    pixels = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            if not shape(x, y):
                row.append((0, 0, 0, 0))
                continue
            edge = any(not shape(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            row.append(outline if edge else fill)
        pixels.append(row)
    return pixels


def icon_file(pixels, kind, hotspot=(0, 0)):
    """kind 1 writes an icon, kind 2 a cursor whose hotspot sits in the directory entry."""
    xor = b""
    for row in reversed(pixels):  # a DIB stores its rows from the bottom up
        xor += b"".join(struct.pack("BBBB", b, g, r, a) for r, g, b, a in row)
    and_mask = b""
    for row in reversed(pixels):
        bits = 0
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits |= 1 << (SIZE - 1 - x)
        and_mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = header + xor + and_mask
    planes, bits = (hotspot if kind == 2 else (1, 32))
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, planes, bits, len(image), 6 + 16)
    return struct.pack("<HHH", 0, kind, 1) + entry + image


def hand():
    finger = rounded(10, 1, 14, 17, 2)
    knuckles = union(rounded(14, 9, 17, 17, 2), rounded(17, 10, 20, 17, 2), rounded(20, 11, 23, 18, 2))
    palm = rounded(8, 14, 23, 29, 4)
    thumb = rounded(3, 15, 10, 21, 3)
    white, black = (255, 255, 255, 255), (0, 0, 0, 255)
    return render(union(finger, knuckles, palm, thumb), white, black)


def drag():
    sheet = rounded(6, 3, 23, 27, 1)
    fold = lambda x, y: x >= 18 and y <= 8 and (x - 18) > (y - 3)
    page = lambda x, y: sheet(x, y) and not fold(x, y)
    shaft = rounded(13, 10, 15, 20, 0)
    up = lambda x, y: 7 <= y <= 11 and abs(x - 14) <= y - 7
    down = lambda x, y: 19 <= y <= 23 and abs(x - 14) <= 23 - y
    arrows = union(shaft, up, down)
    pixels = render(page, (255, 255, 255, 255), (32, 64, 128, 255))
    for y in range(SIZE):
        for x in range(SIZE):
            if arrows(x, y):
                pixels[y][x] = (32, 96, 200, 255)
    return pixels


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    (out / "HAND-M.CUR").write_bytes(icon_file(hand(), 2, hotspot=(12, 1)))
    (out / "drag.ico").write_bytes(icon_file(drag(), 1))


if __name__ == "__main__":
    main()

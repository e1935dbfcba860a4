#!/usr/bin/python3
"""Renders assets/icon.png: the desktop icon, a small chessboard turned askew.

Standard library only (the PNG is written by hand), deterministic.
`make_icon.py SIZE FILE` renders the same icon at another size (the web page's icons);
`make_icon.py SIZE FILE maskable` an opaque one on the page's background, the board inside the
middle circle a launcher's mask always keeps (the maskable and Apple touch icons).
"""
import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "icon.png")

SIZE = 256
SAMPLES = 4  # per axis, for smooth edges
CELLS = 4
TURN = math.radians(12)
HALF = 0.36  # half the board's side, as a share of the icon
RIM = 0.035  # the frame around the squares
LIGHT, DARK, FRAME = (238, 218, 182), (120, 86, 60), (52, 40, 32)
BACKGROUND = (246, 239, 224)
SAFE_RADIUS = 0.4  # of a maskable icon, as a share of its side


def colour_at(x, y, scale=1.0):
    """The colour at a point of the unit square, or None outside the board (drawn `scale`
    times its own size)."""
    dx, dy = (x - 0.5) / scale, (y - 0.5) / scale
    u = dx * math.cos(TURN) + dy * math.sin(TURN)
    v = -dx * math.sin(TURN) + dy * math.cos(TURN)
    if abs(u) > HALF + RIM or abs(v) > HALF + RIM:
        return None
    if abs(u) > HALF or abs(v) > HALF:
        return FRAME
    col = int((u + HALF) / (2 * HALF) * CELLS)
    row = int((v + HALF) / (2 * HALF) * CELLS)
    return LIGHT if (col + row) % 2 == 0 else DARK


def pixel(px, py, size=SIZE, maskable=False):
    # The board's corners reach HALF + RIM times the square root of two from the middle.
    scale = SAFE_RADIUS / ((HALF + RIM) * math.sqrt(2)) if maskable else 1.0
    r = g = b = a = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = colour_at((px + (sx + 0.5) / SAMPLES) / size, (py + (sy + 0.5) / SAMPLES) / size,
                          scale)
            if c is None and maskable:
                c = BACKGROUND
            if c is not None:
                r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
    if a == 0:
        return (0, 0, 0, 0)
    return (r // a, g // a, b // a, round(255 * a / SAMPLES ** 2))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    size, out = (int(sys.argv[1]), sys.argv[2]) if len(sys.argv) >= 3 else (SIZE, OUT)
    maskable = sys.argv[3:] == ["maskable"]
    rows = [[pixel(x, y, size, maskable) for x in range(size)] for y in range(size)]
    with open(out, "wb") as f:
        f.write(png(size, size, rows))
    print("wrote", out)


if __name__ == "__main__":
    main()

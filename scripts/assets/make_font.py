#!/usr/bin/python3
"""Builds assets/fonts/AskewPieces.ttf: chess piece glyph layers and the opponent's faces.

Pieces come from the chess symbols of DejaVu Sans (Bitstream Vera licence, which allows
renamed derivatives). Faces are drawn here. Run with Debian's python3 (python3-fontforge).
"""
import math
import os
import sys

# Fixed timestamps in the head table so a rebuild gives the same bytes.
os.environ.setdefault("SOURCE_DATE_EPOCH", "1766361600")

import fontforge  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
OUT = os.path.join(ROOT, "assets", "fonts", "AskewPieces.ttf")

# Kind order pawn, rook, knight, bishop, queen, king.
WHITE_SYMBOLS = [0x2659, 0x2656, 0x2658, 0x2657, 0x2655, 0x2654]
BLACK_SYMBOLS = [0x265F, 0x265C, 0x265E, 0x265D, 0x265B, 0x265A]

RIM = 34         # light rim around black pieces, font units (em 2048)
FILL_INSET = 10  # keeps the white fill's edge under the outline's antialiased edge

EM = 2048
ADVANCE = 1836   # DejaVu's chess symbol advance, shared by every glyph here
LINE_TOP, LINE_BOTTOM = 1600, -100


def cubic(layer):
    """Exact quadratic-to-cubic copy, so it mixes with the drawn (cubic) shapes."""
    out = layer.dup()
    out.is_quadratic = False
    return out


def filled_silhouette(layer):
    """Every contour filled: holes and detail islands vanish into one solid shape."""
    out = layer.dup()
    for c in out:
        if not c.isClockwise():
            c.reverseDirection()
    out.removeOverlap()
    keep = fontforge.layer()
    for c in out:
        x0, y0, x1, y1 = c.boundingBox()
        # Boolean operations sometimes leave single-point specks behind.
        if c.isClockwise() and len(c) > 2 and x1 - x0 > 1 and y1 - y0 > 1:
            keep += c
    return keep


class Scratch:
    """A throwaway glyph for boolean operations, which fontforge offers on glyphs."""

    def __init__(self, font):
        self.g = font.createChar(-1, "scratch")

    def set(self, layer):
        self.g.foreground = layer
        return self

    def get(self):
        return self.g.foreground.dup()

    def band(self, layer, width):
        self.set(layer)
        self.g.stroke("circular", width, "round", "round")
        self.g.removeOverlap()
        return self.get()

    def union(self, *layers):
        acc = fontforge.layer()
        for layer in layers:
            for c in layer:
                acc += c
        self.set(acc)
        self.g.removeOverlap()
        self.g.correctDirection()
        return self.get()

    def inset(self, layer, amount):
        """The inner offset curve of a pen stroke along each outer contour."""
        band = self.band(layer, 2 * amount)
        out = fontforge.layer()
        for c in band:
            if not c.isClockwise():
                c.reverseDirection()
                out += c
        return out

    def intersect(self, a, b):
        acc = fontforge.layer()
        for c in a:
            acc += c
        for c in b:
            acc += c
        self.set(acc)
        self.g.intersect()
        self.g.correctDirection()
        return self.get()


def put(font, char, layer):
    g = font.createChar(ord(char), char if char.isalpha() else "uni%04X" % ord(char))
    g.foreground = layer
    g.width = ADVANCE
    g.removeOverlap()
    g.addExtrema()
    g.correctDirection()
    g.canonicalContours()
    g.canonicalStart()
    g.round()
    return g


# ---------------------------------------------------------------- faces

CX, CY = ADVANCE / 2, 748   # face centre
HEAD_R = 700                # centre line of the head ring
LINE = 78                   # stroke width of the head and features
KAPPA = 0.5522847498


def circle(cx, cy, r):
    c = fontforge.contour()
    k = r * KAPPA
    c.moveTo(cx + r, cy)
    c.cubicTo((cx + r, cy + k), (cx + k, cy + r), (cx, cy + r))
    c.cubicTo((cx - k, cy + r), (cx - r, cy + k), (cx - r, cy))
    c.cubicTo((cx - r, cy - k), (cx - k, cy - r), (cx, cy - r))
    c.cubicTo((cx + k, cy - r), (cx + r, cy - k), (cx + r, cy))
    c.closed = True
    return c


def ellipse(cx, cy, rx, ry):
    c = fontforge.contour()
    kx, ky = rx * KAPPA, ry * KAPPA
    c.moveTo(cx + rx, cy)
    c.cubicTo((cx + rx, cy + ky), (cx + kx, cy + ry), (cx, cy + ry))
    c.cubicTo((cx - kx, cy + ry), (cx - rx, cy + ky), (cx - rx, cy))
    c.cubicTo((cx - rx, cy - ky), (cx - kx, cy - ry), (cx, cy - ry))
    c.cubicTo((cx + kx, cy - ry), (cx + rx, cy - ky), (cx + rx, cy))
    c.closed = True
    return c


def arc_path(cx, cy, r, a0, a1, contour=None):
    """Open arc from angle a0 to a1 (degrees, counter-clockwise when a1 > a0)."""
    c = contour if contour is not None else fontforge.contour()
    steps = max(1, int(math.ceil(abs(a1 - a0) / 60.0)))
    da = math.radians(a1 - a0) / steps
    a = math.radians(a0)
    if contour is None:
        c.moveTo(cx + r * math.cos(a), cy + r * math.sin(a))
    h = 4.0 / 3.0 * math.tan(da / 4.0) * r
    for _ in range(steps):
        b = a + da
        p0 = (cx + r * math.cos(a), cy + r * math.sin(a))
        p3 = (cx + r * math.cos(b), cy + r * math.sin(b))
        p1 = (p0[0] - h * math.sin(a), p0[1] + h * math.cos(a))
        p2 = (p3[0] + h * math.sin(b), p3[1] - h * math.cos(b))
        c.cubicTo(p1, p2, p3)
        a = b
    return c


def polyline(*pts):
    c = fontforge.contour()
    c.moveTo(*pts[0])
    for p in pts[1:]:
        c.lineTo(*p)
    return c


def curve(p0, p1, p2, p3):
    c = fontforge.contour()
    c.moveTo(*p0)
    c.cubicTo(p1, p2, p3)
    return c


def rel(dx, dy):
    return (CX + dx, CY + dy)


def teardrop(dx, dy, r):
    """A drop hanging from a point above its round bottom."""
    x, y = rel(dx, dy)
    c = fontforge.contour()
    c.moveTo(x, y + 2.4 * r)
    c.cubicTo((x + 0.35 * r, y + 1.5 * r), (x + r, y + 0.75 * r), (x + r, y))
    c.cubicTo((x + r, y - r * KAPPA), (x + r * KAPPA, y - r), (x, y - r))
    c.cubicTo((x - r * KAPPA, y - r), (x - r, y - r * KAPPA), (x - r, y))
    c.cubicTo((x - r, y + 0.75 * r), (x - 0.35 * r, y + 1.5 * r), (x, y + 2.4 * r))
    c.closed = True
    return c


def half_lid_eye(dx, dy, r):
    """Lower half of an eye under a flat lid: a bored, unimpressed look."""
    x, y = rel(dx, dy)
    c = fontforge.contour()
    c.moveTo(x - r, y)
    c.lineTo(x + r, y)
    arc_path(x, y, r, 0, -180, c)
    c.closed = True
    return c


def face(strokes, fills):
    """strokes: open paths drawn with the feature pen; fills: closed solid shapes."""
    def build(scratch):
        ring_outer = circle(CX, CY, HEAD_R + LINE / 2)
        ring_inner = circle(CX, CY, HEAD_R - LINE / 2)
        ring_inner.reverseDirection()
        parts = fontforge.layer()
        parts += ring_outer
        parts += ring_inner
        lines = fontforge.layer()
        for s in strokes:
            lines += s
        drawn = scratch.band(lines, LINE) if strokes else fontforge.layer()
        solid = fontforge.layer()
        for f in fills:
            if not f.isClockwise():
                f.reverseDirection()
            solid += f
        return scratch.union(parts, drawn, solid)
    return build


EYE_X, EYE_Y, EYE_R = 250, 150, 72
MOUTH_Y = -250

FACES = {
    # neutral: dot eyes, level mouth
    "a": face(
        [polyline(rel(-190, MOUTH_Y), rel(190, MOUTH_Y))],
        [circle(*rel(-EYE_X, EYE_Y), EYE_R), circle(*rel(EYE_X, EYE_Y), EYE_R)]),
    # thinking hard: knitted brows, eyes squeezed shut, clenched zigzag mouth, a bead of sweat
    "b": face(
        [polyline(rel(-400, 330), rel(-140, 250)),
         polyline(rel(400, 330), rel(140, 250)),
         polyline(rel(-350, 200), rel(-200, 140), rel(-350, 80)),
         polyline(rel(350, 200), rel(200, 140), rel(350, 80)),
         polyline(rel(-210, MOUTH_Y), rel(-140, MOUTH_Y + 55), rel(-70, MOUTH_Y),
                  rel(0, MOUTH_Y + 55), rel(70, MOUTH_Y), rel(140, MOUTH_Y + 55),
                  rel(210, MOUTH_Y))],
        [teardrop(505, 150, 62)]),
    # thinking: one brow up, eyes glancing up and aside, mouth pulled to one side
    "c": face(
        [arc_path(*rel(-EYE_X, 140), 210, 60, 125),
         polyline(rel(140, 300), rel(380, 290)),
         curve(rel(-40, MOUTH_Y - 20), rel(50, MOUTH_Y - 5), rel(140, MOUTH_Y + 15),
               rel(230, MOUTH_Y + 60))],
        [circle(*rel(-EYE_X + 45, EYE_Y + 35), EYE_R),
         circle(*rel(EYE_X + 45, EYE_Y + 35), EYE_R)]),
    # happy: smiling eyes and a wide grin
    "d": face(
        [arc_path(*rel(-EYE_X, 110), 95, 15, 165),
         arc_path(*rel(EYE_X, 110), 95, 15, 165),
         arc_path(*rel(0, -40), 330, 205, 335)],
        []),
    # shocked: raised brows, wide ringed eyes, round open mouth
    "e": face(
        [arc_path(*rel(-EYE_X, 200), 170, 55, 125),
         arc_path(*rel(EYE_X, 200), 170, 55, 125),
         ellipse(*rel(-EYE_X, 110), 115, 115),
         ellipse(*rel(EYE_X, 110), 115, 115),
         ellipse(*rel(0, -300), 105, 150)],
        [circle(*rel(-EYE_X, 110), 42), circle(*rel(EYE_X, 110), 42)]),
    # annoyed: lowered brows, half-lidded eyes, a crooked flat mouth
    "f": face(
        [polyline(rel(-390, 290), rel(-140, 250)),
         polyline(rel(390, 290), rel(140, 250)),
         polyline(rel(-200, MOUTH_Y - 20), rel(200, MOUTH_Y + 40))],
        [half_lid_eye(-EYE_X, 150, 95), half_lid_eye(EYE_X, 150, 95)]),
    # dismayed: brows raised in the middle, frown, a tear
    "g": face(
        [polyline(rel(-390, 250), rel(-150, 330)),
         polyline(rel(390, 250), rel(150, 330)),
         arc_path(*rel(0, -470), 260, 35, 145)],
        [circle(*rel(-EYE_X, EYE_Y), EYE_R), circle(*rel(EYE_X, EYE_Y), EYE_R),
         teardrop(-EYE_X - 20, -40, 55)]),
}


def main():
    src = fontforge.open(DEJAVU)
    font = fontforge.font()
    font.em = EM
    font.ascent, font.descent = 1556, 492
    font.encoding = "UnicodeBmp"
    font.fontname = "AskewPieces"
    font.familyname = "Askew Pieces"
    font.fullname = "Askew Pieces"
    font.weight = "Regular"
    font.version = "1.0"
    font.copyright = ("Piece outlines derived from DejaVu Sans. Copyright (c) 2003 by "
                      "Bitstream, Inc. All Rights Reserved. Bitstream Vera is a trademark of "
                      "Bitstream, Inc. DejaVu changes are in public domain. Faces and "
                      "changes by the Askew Chess developers. See LICENSE-DejaVu.txt.")
    font.appendSFNTName("English (US)", "License",
                        "Bitstream Vera Fonts licence, see LICENSE-DejaVu.txt")
    font.os2_vendor = "ASKW"
    # Line box from -100 to 1600: its middle (750) is the middle of every piece and face, so
    # a renderer that centres a line in a rectangle centres the glyph.
    for attr, value in (("os2_winascent", LINE_TOP), ("os2_windescent", -LINE_BOTTOM),
                        ("os2_typoascent", LINE_TOP), ("os2_typodescent", LINE_BOTTOM),
                        ("hhea_ascent", LINE_TOP), ("hhea_descent", LINE_BOTTOM),
                        ("os2_typolinegap", 0), ("hhea_linegap", 0)):
        setattr(font, attr, value)
    for attr in ("os2_winascent_add", "os2_windescent_add", "os2_typoascent_add",
                 "os2_typodescent_add", "hhea_ascent_add", "hhea_descent_add"):
        setattr(font, attr, False)

    scratch = Scratch(font)
    notdef = font.createChar(-1, ".notdef")
    notdef.width = ADVANCE
    space = font.createChar(0x20, "space")
    space.width = ADVANCE

    for i, (w_cp, b_cp) in enumerate(zip(WHITE_SYMBOLS, BLACK_SYMBOLS)):
        white = cubic(src[w_cp].foreground)
        black = cubic(src[b_cp].foreground)
        sil_black = filled_silhouette(black)
        sil_white = filled_silhouette(white)
        # White fill: DejaVu's black piece filled solid, kept inside the white outline's edge.
        fill = scratch.intersect(sil_black, sil_white)
        fill = scratch.inset(fill, FILL_INSET)
        # Black fill: the silhouette grown by a thin rim.
        rim = scratch.union(sil_black, scratch.band(sil_black, 2 * RIM))
        put(font, chr(ord("A") + i), white)
        put(font, chr(ord("G") + i), black)
        put(font, chr(ord("M") + i), fill)
        put(font, chr(ord("S") + i), filled_silhouette(rim))

    for ch, build in FACES.items():
        put(font, ch, build(scratch))

    font.removeGlyph(scratch.g)
    font.generate(OUT, flags=("opentype", "omit-instructions"))
    print("wrote", OUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())

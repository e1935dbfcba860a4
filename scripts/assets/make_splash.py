#!/usr/bin/python3
"""Writes assets/splash.png: the studio's mark shown while the game starts.

A kettle drawn from plain shapes (body, lid, knob, spout, handle) with a steam curl rising
from the spout and a small askew chequer on its side, over the studio's name. The picture is
RGBA on a transparent ground: the game draws it over a dark background and fades it in and
out through its alpha. Drawn at four times the size and scaled down, so edges are smooth.
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "splash.png")
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

SIZE = 512
SCALE = 4
CREAM = (246, 239, 224, 255)
COPPER = (222, 140, 84, 255)
DARK = (43, 36, 30, 255)


def s(v):
    return int(round(v * SCALE))


def box(cx, cy, rx, ry):
    return [s(cx - rx), s(cy - ry), s(cx + rx), s(cy + ry)]


def draw_kettle(d):
    # Handle: a thick arc over the body.
    d.arc(box(256, 258, 94, 134), start=180, end=360, fill=CREAM, width=s(18))
    # Spout: a tapered quadrilateral leaning up to the left.
    d.polygon([(s(168), s(262)), (s(112), s(196)), (s(92), s(204)), (s(150), s(300))],
              fill=CREAM)
    # Body and its flat base.
    d.ellipse(box(256, 282, 104, 86), fill=CREAM)
    d.rounded_rectangle(box(256, 352, 92, 18), radius=s(14), fill=CREAM)
    # Lid and knob.
    d.rounded_rectangle(box(256, 198, 58, 12), radius=s(10), fill=CREAM)
    d.ellipse(box(256, 180, 14, 12), fill=COPPER)
    # A band of askew squares across the body, alternating copper and dark.
    for i in range(6):
        x = 196 + i * 24
        y = 286 + (3 if i % 2 else -3)
        colour = COPPER if i % 2 == 0 else DARK
        d.rounded_rectangle(box(x, y, 10, 10), radius=s(2), fill=colour)


def draw_steam(d):
    # Three puffs along a rising curl from the spout's tip.
    for k, (t, r) in enumerate([(0.0, 10), (0.5, 14), (1.0, 18)]):
        x = 96 - 30 * math.sin(t * math.pi)
        y = 176 - 70 * t
        d.ellipse(box(x, y, r, r), outline=CREAM, width=s(6 - k))


def draw_name(d):
    font = ImageFont.truetype(FONT, s(44))
    d.text((s(256), s(440)), "KETTLE", font=font, fill=CREAM, anchor="ms")
    small = ImageFont.truetype(FONT, s(18))
    d.text((s(256), s(474)), "g a m e s", font=small, fill=COPPER, anchor="ms")


def make():
    big = Image.new("RGBA", (s(SIZE), s(SIZE)), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    draw_kettle(d)
    draw_steam(d)
    draw_name(d)
    return big.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    img = make()
    img.save(OUT, optimize=False)
    print("wrote", OUT, img.size)
    return 0


if __name__ == "__main__":
    sys.exit(main())

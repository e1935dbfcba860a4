#!/usr/bin/python3
"""Renders assets/fonts/preview.png: every glyph of AskewPieces.ttf, alone and layered."""
import os

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FONT = os.path.join(ROOT, "assets", "fonts", "AskewPieces.ttf")
OUT = os.path.join(ROOT, "assets", "fonts", "preview.png")
LABEL_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

CELL = 120
SIZE = 104
LIGHT, DARK = (238, 218, 182), (120, 86, 60)
OUTLINE, WHITE_FILL, BLACK_FILL = (0x22, 0x22, 0x22), (255, 255, 255), (0xEE, 0xEE, 0xEE)


def glyph(draw, font, x, y, ch, colour):
    # Baseline anchor: layers of one piece share origin and advance, so they stack exactly.
    draw.text((x + CELL / 2, y + CELL * 0.86), ch, font=font, fill=colour, anchor="ms")


def main():
    font = ImageFont.truetype(FONT, SIZE)
    label = ImageFont.truetype(LABEL_FONT, 15)
    rows = [
        ("A-F white outline", lambda i: [(chr(65 + i), OUTLINE)], (250, 250, 250)),
        ("M-R white fill", lambda i: [(chr(77 + i), (90, 90, 90))], (250, 250, 250)),
        ("G-L black outline", lambda i: [(chr(71 + i), OUTLINE)], (250, 250, 250)),
        ("S-X black fill", lambda i: [(chr(83 + i), (90, 90, 90))], (250, 250, 250)),
        ("white on light", lambda i: [(chr(77 + i), WHITE_FILL), (chr(65 + i), OUTLINE)], LIGHT),
        ("white on dark", lambda i: [(chr(77 + i), WHITE_FILL), (chr(65 + i), OUTLINE)], DARK),
        ("black on light", lambda i: [(chr(83 + i), BLACK_FILL), (chr(71 + i), OUTLINE)], LIGHT),
        ("black on dark", lambda i: [(chr(83 + i), BLACK_FILL), (chr(71 + i), OUTLINE)], DARK),
        ("fill (red) under outline", lambda i: [(chr(77 + i), (230, 40, 40)),
                                                (chr(65 + i), OUTLINE)], (250, 250, 250)),
    ]
    left = 190
    faces = "abcdefg"
    names = ["a neutral", "b thinking hard", "c thinking", "d happy", "e shocked", "f annoyed",
             "g dismayed"]
    width = left + CELL * 7
    height = CELL * len(rows) + CELL + 40
    img = Image.new("RGB", (width, height), (255, 255, 255))
    d = ImageDraw.Draw(img)
    for r, (name, layers, bg) in enumerate(rows):
        y = r * CELL
        d.text((8, y + CELL / 2), name, font=label, fill=(0, 0, 0), anchor="lm")
        for i in range(6):
            x = left + i * CELL
            d.rectangle([x, y, x + CELL - 1, y + CELL - 1], fill=bg, outline=(200, 200, 200))
            for ch, colour in layers(i):
                glyph(d, font, x, y, ch, colour)
    y = len(rows) * CELL
    d.text((8, y + CELL / 2), "a-g faces", font=label, fill=(0, 0, 0), anchor="lm")
    for i, ch in enumerate(faces):
        x = left + i * CELL
        d.rectangle([x, y, x + CELL - 1, y + CELL - 1], fill=(250, 250, 250),
                    outline=(200, 200, 200))
        glyph(d, font, x, y, ch, OUTLINE)
        d.text((x + CELL / 2, y + CELL + 14), names[i], font=label, fill=(0, 0, 0), anchor="mm")
    img.save(OUT, optimize=True)
    print("wrote", OUT)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes assets/palettes.png: one pixel row per colour palette, palette 0 on top.

Columns: 0 cameraBg, 1 tileLight, 2 tileDark, 3 unused, 4 tileRecentMove, 5 tileLegalMove,
6 selectedPieceColor, 7 checkedPieceColor, 8 tookPieceColor, 9 unused, 10 tileGrid (alpha 0
hides the coordinate labels), 11 whiteOutline, 12 whiteCore, 13 blackOutline, 14 blackCore,
15 textColor, 16 invertedTextColor, 17 coloredTextColor.

The game shows coloured icons for palettes 1-4 and white ones otherwise, and its light-only
cycle walks 1-4, so 1-4 are light and the rest dark. With --preview PATH it also draws a small
board per palette with pieces from AskewPieces.ttf, for checking contrast by eye.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "palettes.png")
FONT = os.path.join(ROOT, "assets", "fonts", "AskewPieces.ttf")

FIELDS = ["cameraBg", "tileLight", "tileDark", None, "tileRecentMove", "tileLegalMove",
          "selectedPieceColor", "checkedPieceColor", "tookPieceColor", None, "tileGrid",
          "whiteOutline", "whiteCore", "blackOutline", "blackCore", "textColor",
          "invertedTextColor", "coloredTextColor"]

# The piece layers are tinted by their own texts; these four columns are kept for completeness.
PIECES = {"whiteOutline": "222222", "whiteCore": "FFFFFF", "blackOutline": "222222",
          "blackCore": "EEEEEE"}

PALETTES = [
    # 0 slate (dark)
    dict(cameraBg="2B3440", tileLight="C9D1D9", tileDark="6E7F91", tileRecentMove="D9A05B",
         tileLegalMove="7FC8A9", selectedPieceColor="E8D36A", checkedPieceColor="E25C5C",
         tookPieceColor="E07A3F", tileGrid="CFD8E3C8", textColor="EEF2F6",
         invertedTextColor="2B3440", coloredTextColor="F2B45A"),
    # 1 parchment (light, the default)
    dict(cameraBg="F6EFE0", tileLight="EFDDBD", tileDark="BE9169", tileRecentMove="D6C26A",
         tileLegalMove="9DC4A3", selectedPieceColor="F2D15B", checkedPieceColor="E06B5C",
         tookPieceColor="E08E55", tileGrid="6B4F36C8", textColor="3B2E22",
         invertedTextColor="FFFFFF", coloredTextColor="B5532E"),
    # 2 mint (light)
    dict(cameraBg="E6F2EC", tileLight="E4EFE3", tileDark="7FA88F", tileRecentMove="C9D97B",
         tileLegalMove="9FD0E0", selectedPieceColor="F0D86A", checkedPieceColor="E27062",
         tookPieceColor="EB9A5C", tileGrid="3E5E4BC8", textColor="24372C",
         invertedTextColor="FFFFFF", coloredTextColor="2F8A63"),
    # 3 sky (light)
    dict(cameraBg="E5EEF8", tileLight="E6EDF5", tileDark="8AA4C4", tileRecentMove="B7D38C",
         tileLegalMove="A9D7C6", selectedPieceColor="F3D36B", checkedPieceColor="E3706B",
         tookPieceColor="EEA063", tileGrid="3D5478C8", textColor="1F2D45",
         invertedTextColor="FFFFFF", coloredTextColor="3869B5"),
    # 4 blossom (light, no coordinate labels)
    dict(cameraBg="F8EAF0", tileLight="F5E4EA", tileDark="C99AAE", tileRecentMove="D7C77A",
         tileLegalMove="A8CFC0", selectedPieceColor="F4D56F", checkedPieceColor="DE6464",
         tookPieceColor="E8945F", tileGrid="6E3E5500", textColor="47283A",
         invertedTextColor="FFFFFF", coloredTextColor="B34A79"),
    # 5 night (dark)
    # (squares light enough that black pieces stand at 3:1 on the dark ones)
    dict(cameraBg="161A22", tileLight="959EAE", tileDark="687283", tileRecentMove="8F733C",
         tileLegalMove="3F806B", selectedPieceColor="A8922F", checkedPieceColor="AE3C3C",
         tookPieceColor="AE5F2F", tileGrid="8D97A8C8", textColor="D8DEE8",
         invertedTextColor="161A22", coloredTextColor="E0A85A"),
    # 6 high contrast (dark background, pure tiles, saturated marks)
    dict(cameraBg="000000", tileLight="FFFFFF", tileDark="8C8C8C", tileRecentMove="00B7FF",
         tileLegalMove="00E05A", selectedPieceColor="FFE600", checkedPieceColor="FF2020",
         tookPieceColor="FF7A00", tileGrid="FFFFFFFF", textColor="FFFFFF",
         invertedTextColor="000000", coloredTextColor="FFE600"),
    # 7 forest (dark)
    dict(cameraBg="1E2A22", tileLight="A9BFA0", tileDark="56735C", tileRecentMove="B89B4E",
         tileLegalMove="6FA8C0", selectedPieceColor="D9C35A", checkedPieceColor="C9544D",
         tookPieceColor="C9783F", tileGrid="C5D6BEAA", textColor="E4ECE0",
         invertedTextColor="1E2A22", coloredTextColor="E3C16A"),
]


def rgba(hexcode):
    hexcode = hexcode + "FF" if len(hexcode) == 6 else hexcode
    return tuple(int(hexcode[i:i + 2], 16) for i in range(0, 8, 2))


def rows():
    for p in PALETTES:
        colours = dict(PIECES, **p)
        yield [rgba(colours[f]) if f else (0, 0, 0, 0) for f in FIELDS]


def write_image():
    data = list(rows())
    img = Image.new("RGBA", (len(FIELDS), len(data)))
    for y, row in enumerate(data):
        for x, c in enumerate(row):
            img.putpixel((x, y), c)
    img.save(OUT)
    print("wrote", OUT, img.size)


def preview(path):
    cell, size = 44, 40
    font = ImageFont.truetype(FONT, size)
    label = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12)
    board_w = cell * 6
    img = Image.new("RGB", (len(PALETTES) * (board_w + 20), cell * 4 + 50), "white")
    d = ImageDraw.Draw(img)
    for n, row in enumerate(rows()):
        col = {f: c for f, c in zip(FIELDS, row) if f}
        x0 = n * (board_w + 20)
        d.rectangle([x0, 0, x0 + board_w + 19, img.height], fill=col["cameraBg"][:3])
        d.text((x0 + 10, 8), "palette %d" % n, font=label, fill=col["textColor"][:3])
        d.text((x0 + 80, 8), "coloured", font=label, fill=col["coloredTextColor"][:3])
        d.rectangle([x0 + 150, 4, x0 + 230, 22], fill=col["textColor"][:3])
        d.text((x0 + 158, 8), "inverted", font=label, fill=col["invertedTextColor"][:3])
        marks = {(0, 1): "tileRecentMove", (1, 2): "tileLegalMove", (2, 3): "selectedPieceColor",
                 (3, 0): "checkedPieceColor", (1, 5): "tookPieceColor"}
        for r in range(4):
            for c in range(6):
                tile = "tileLight" if (r + c) % 2 == 0 else "tileDark"
                fill = col[marks.get((r, c), tile)][:3]
                x, y = x0 + 10 + c * cell, 30 + r * cell
                d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=fill)
                k = (r * 6 + c) % 6
                if r % 2 == 0:
                    layers = [(chr(77 + k), (255, 255, 255)), (chr(65 + k), (0x22, 0x22, 0x22))]
                else:
                    layers = [(chr(83 + k), (0xEE, 0xEE, 0xEE)), (chr(71 + k), (0x22, 0x22, 0x22))]
                for ch, colour in layers:
                    d.text((x + cell / 2, y + cell * 0.86), ch, font=font, fill=colour,
                           anchor="ms")
        g = col["tileGrid"]
        if g[3] > 0:
            d.text((x0 + 12, 30 + 4 * cell + 2), "a b c  grid", font=label, fill=g[:3])
    img.save(path)
    print("wrote", path)


def main(argv):
    write_image()
    if len(argv) == 3 and argv[1] == "--preview":
        preview(argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

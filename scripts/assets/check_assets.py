#!/usr/bin/python3
"""Checks the committed assets against what the game expects of them; exits 1 on a problem.

Needs python3-pil only. Run it after regenerating anything under assets/.
"""
import math
import os
import struct
import sys
import wave

from PIL import Image, ImageChops, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ASSETS = os.path.join(ROOT, "assets")
SOUNDS = ["playerWin", "computerWin", "lossSolo", "clackHard", "clickclack", "pencilTap",
          "playerMove", "playerTake", "playerCheck", "computerMove", "computerTake",
          "computerCheck", "undo", "notification"]

problems = []


def fail(msg):
    problems.append(msg)


def mask(font, ch, px):
    img = Image.new("L", (px * 3, px * 2), 0)
    ImageDraw.Draw(img).text((px, int(px * 1.4)), ch, font=font, fill=255, anchor="ls")
    return img.point(lambda v: 255 if v > 127 else 0)


def check_font():
    path = os.path.join(ASSETS, "fonts", "AskewPieces.ttf")
    px = 200
    font = ImageFont.truetype(path, px)
    ascent, descent = font.getmetrics()
    chars = [chr(c) for c in range(ord("A"), ord("X") + 1)] + list("abcdefg")
    widths = {font.getlength(ch) for ch in chars}
    if len(widths) != 1:
        fail("font: glyph advances differ: %s" % sorted(widths))
    origin_x, baseline = px, int(px * 1.4)
    advance = font.getlength("A")
    for ch in chars:
        box = mask(font, ch, px).getbbox()
        if box is None or box[2] - box[0] < px * 0.2 or box[3] - box[1] < px * 0.2:
            fail("font: glyph %r missing or tiny (%s)" % (ch, box))
            continue
        if (box[0] < origin_x or box[2] > origin_x + advance or box[1] < baseline - ascent
                or box[3] > baseline + descent):
            fail("font: glyph %r leaves its cell (%s)" % (ch, box))
    for i in range(6):
        w_outline, w_fill = chr(65 + i), chr(77 + i)
        b_outline, b_fill = chr(71 + i), chr(83 + i)
        # The black piece's rim layer must cover its outline layer everywhere.
        uncovered = ImageChops.subtract(mask(font, b_outline, px), mask(font, b_fill, px))
        if uncovered.getbbox():
            fail("font: %r does not cover %r" % (b_fill, b_outline))
        # The white fill must stay within the white outline's extent.
        fb, ob = mask(font, w_fill, px).getbbox(), mask(font, w_outline, px).getbbox()
        if fb[0] < ob[0] or fb[1] < ob[1] or fb[2] > ob[2] or fb[3] > ob[3]:
            fail("font: %r sticks out of %r" % (w_fill, w_outline))


def check_sounds():
    levels = {}
    for name in SOUNDS:
        path = os.path.join(ASSETS, "sounds", name + ".wav")
        if not os.path.exists(path):
            fail("sound %s missing" % name)
            continue
        with wave.open(path, "rb") as w:
            fmt = (w.getnchannels(), w.getsampwidth(), w.getframerate())
            n = w.getnframes()
            data = w.readframes(n)
        if fmt != (1, 2, 44100):
            fail("sound %s: channels/width/rate %s, want (1, 2, 44100)" % (name, fmt))
            continue
        xs = [v / 32768.0 for v in struct.unpack("<%dh" % n, data)]
        seconds = n / 44100.0
        if not 0.05 <= seconds <= 1.5:
            fail("sound %s: %.3f s long" % (name, seconds))
        if abs(xs[0]) > 0.003 or abs(xs[-1]) > 0.003:
            fail("sound %s: starts or ends away from zero" % name)
        if max(abs(v) for v in xs) > 0.95:
            fail("sound %s: too close to clipping" % name)
        win = 2205
        best = max(sum(v * v for v in xs[i:i + win]) for i in range(0, max(1, n - win), 256))
        levels[name] = 10 * math.log10(best / min(win, n))
    if levels:
        mid = sorted(levels.values())[len(levels) // 2]
        for name, db in levels.items():
            if abs(db - mid) > 4.0:
                fail("sound %s: level %.1f dB, median %.1f dB" % (name, db, mid))


def luminance(c):
    def lin(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = c[:3]
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def contrast(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def check_palettes():
    img = Image.open(os.path.join(ASSETS, "palettes.png")).convert("RGBA")
    if img.width < 18 or img.height < 6:
        fail("palettes: image %dx%d, want at least 18x6" % img.size)
        return
    for n in range(img.height):
        px = [img.getpixel((x, n)) for x in range(img.width)]
        bg, text, inverted = px[0], px[15], px[16]
        light = luminance(bg) > 0.5
        if 1 <= n <= 4 and not light:
            fail("palettes: palette %d should be light" % n)
        if contrast(text, bg) < 4.5:
            fail("palettes: palette %d text on background contrast %.1f" % (n, contrast(text, bg)))
        if contrast(inverted, text) < 4.5:
            fail("palettes: palette %d inverted text contrast %.1f" % (n, contrast(inverted, text)))
        for col in (0, 1, 2, 4, 5, 6, 7, 8, 15, 16, 17):
            if px[col][3] != 255:
                fail("palettes: palette %d column %d is not opaque" % (n, col))


def check_splash():
    path = os.path.join(ASSETS, "splash.png")
    if not os.path.exists(path):
        fail("splash: missing")
        return
    img = Image.open(path)
    if img.mode != "RGBA" or img.size != (512, 512):
        fail("splash: %s %dx%d, want RGBA 512x512" % ((img.mode,) + img.size))
        return
    alpha = img.getchannel("A")
    # Faded in over the game's dark start-up background: the ground must stay clear.
    for corner in [(0, 0), (511, 0), (0, 511), (511, 511)]:
        if alpha.getpixel(corner) != 0:
            fail("splash: corner %s is not transparent" % (corner,))
    drawn = sum(1 for v in alpha.getdata() if v > 200)
    if not 0.08 <= drawn / (512 * 512) <= 0.6:
        fail("splash: %.0f%% of the picture is drawn" % (100.0 * drawn / (512 * 512)))


def main():
    check_font()
    check_sounds()
    check_palettes()
    check_splash()
    for p in problems:
        print("FAIL", p)
    print("assets: %s" % ("ok" if not problems else "%d problem(s)" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

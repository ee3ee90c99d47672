"""Printed words: the inks, the typefaces and the ways text is set on a sheet. Every word on the
background is mirrored left to right."""

import math

from PIL import Image, ImageDraw, ImageOps

from artlib import SS, font, hexcol

INK = hexcol("#1b1511")
CREAM_INK = hexcol("#f1e6cc")

BOLD_SANS = "LeagueSpartan-Bold.otf"
POSTER = "BebasNeue-Regular.otf"
TYPE = "lmmono10-regular.otf"
TYPE_BOLD = "lmmonolt10-bold.otf"
SERIF_BOLD = "lmroman10-bold.otf"


def caption(s, rng, text, fname, size, cx, cy, colour=INK, opacity=0.93, spacing=0.0, angle=0.0):
    """One mirrored line centred at (cx, cy)."""
    m = s.text_mask(text, font(fname, size), cx, cy, mirror=True, spacing=spacing, angle=angle)
    s.ink(m, colour, opacity, rng, 0.22)


def newsprint(s, rng, x0, y0, x1, y1, size=9, colour=INK, opacity=0.5, cols=2, gap=10):
    """Columns of small mirrored body text, as on a torn-out page."""
    words = ("tape echo reverse delay loop head reel wow flutter the and of signal spool feedback "
             "hiss oxide splice leader capstan pinch roller mirror repeat backwards studio night "
             "record play erase fade gain level meter bias azimuth track").split()
    f = font("lmroman10-regular.otf", size)
    cw = (x1 - x0 - gap * (cols - 1)) / cols
    lh = size * 1.32
    for c in range(cols):
        cx0 = x0 + c * (cw + gap)
        y = y0 + lh / 2
        while y < y1 - lh / 2:
            line, n = [], 0
            target = cw * (0.75 + 0.25 * rng.random()) if rng.random() < 0.12 else cw
            while True:
                wd = words[int(rng.integers(len(words)))]
                trial = " ".join(line + [wd])
                if f.getlength(trial) / SS > target:
                    break
                line.append(wd)
                n += 1
            txt = " ".join(line)
            tw = f.getlength(txt) / SS
            # mirrored: the line keeps its place, its left edge is now on the right
            m = s.text_mask(txt, f, cx0 + cw - tw / 2 - (cw - tw), y)
            s.ink(m, colour, opacity, rng, 0.3)
            y += lh


def ring_text(s, text, fnt, radius, colour, rng, start=0.0):
    """Text around a circle, reading clockwise, then mirrored about the sheet's vertical axis."""
    mask = s.new_mask()
    a = start
    for ch in text:
        wd = fnt.getlength(ch) / SS
        a += (wd / 2) / radius
        if ch != " ":
            g = Image.new("L", (int(fnt.size * 1.6), int(fnt.size * 1.6)), 0)
            ImageDraw.Draw(g).text((g.width / 2, g.height / 2), ch, font=fnt, fill=255, anchor="mm")
            g = g.rotate(-math.degrees(a + math.pi / 2), resample=Image.BICUBIC)
            px, py = s.to_px(math.cos(a) * radius, math.sin(a) * radius)
            mask.paste(255, (int(px - g.width / 2), int(py - g.height / 2)), g)
        a += (wd / 2) / radius
    s.ink(ImageOps.mirror(mask), colour, 0.88, rng, 0.15)

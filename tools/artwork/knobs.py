"""The six main knobs on their torn panels, each caption set in its own way, and the small OLD knob
above the title."""

import math

from artlib import SS, font, hexcol
from layout import KNOB_CAPTIONS, KNOB_FACES, KNOBS, OLD_KNOB, SMALL_KNOB_FACE, centre
from lettering import BOLD_SANS, CREAM_INK, INK, POSTER, SERIF_BOLD, TYPE_BOLD, caption
from parts import printed_knob, ticks


def knob_panels(art):
    panels = ["#e6d7a4", "#30596a", "#74364b", "#b9c09a", "#d57d62", "#a9c0c4"]
    tick = [INK, CREAM_INK, CREAM_INK, INK, INK, INK]
    angles = [-1.6, 1.2, -0.7, 1.8, -1.3, 0.9]
    for i, (x, y, w, h) in enumerate(KNOBS):
        cx, cy = x + w / 2.0, y + h / 2.0
        pcx, pcy = cx + (i % 2) * 3 - 1, cy + 38

        def p(s, r, i=i):
            caption_style(s, r, i, KNOB_CAPTIONS[i], 0, 112)
        art.scrap(80 + i, pcx, pcy, 204, 272, panels[i], angle=angles[i], prints=p,
                   torn=(i % 2 == 0, True, True, i % 2 == 1), shadow=(5, 8, 7, 0.6))

        def tk(s, r, i=i):
            ticks(s, 0, 0, 65, 72, 79, 11, tick[i], 2.4)
            for k in range(10):
                a = 1.25 * math.pi + (k + 0.5) * 1.5 * math.pi / 10
                s.ink(s.ellipse_mask(math.sin(a) * 69, -math.cos(a) * 69, 1.3), tick[i], 0.85, clip=False)
            for lab, a in (("0", 1.25 * math.pi), ("10", 2.75 * math.pi)):
                m = s.text_mask(lab, font(BOLD_SANS, 13), math.sin(a) * 90, -math.cos(a) * 90 + 2)
                s.ink(m, tick[i], 0.9, clip=False)
        art.free_ink(90 + i, cx, cy, 200, 200, tk)
        printed_knob(art, 100 + i, cx, cy, 56, hexcol(KNOB_FACES[i]))
    # tape holding some panels down
    art.tape(110, 58, 700, 60, 20, 38)
    art.tape(111, 470, 690, 64, 20, -12)
    art.tape(112, 1106, 962, 62, 20, 14)
    art.tape(113, 1330, 700, 60, 20, -40)


def caption_style(s, r, i, text, cx, cy):
    if i == 0:   # stamped
        caption(s, r, text, POSTER, 44, cx, cy, hexcol("#1c3f3d"), spacing=3)
    elif i == 1:  # embossed label tape
        f = font(BOLD_SANS, 22)
        tw = f.getlength(text) / SS + 26
        s.paint(s.polygon_mask([(cx - tw / 2, cy - 15), (cx + tw / 2, cy - 14), (cx + tw / 2, cy + 15),
                                (cx - tw / 2, cy + 14)]), hexcol("#141414"))
        caption(s, r, text, BOLD_SANS, 22, cx, cy + 2, hexcol("#f2f0ea"), 0.95, spacing=1.5)
    elif i == 2:  # typed on a slip
        f = font(TYPE_BOLD, 28)
        tw = f.getlength(text) / SS + 24
        s.paint(s.polygon_mask([(cx - tw / 2, cy - 17), (cx + tw / 2, cy - 19), (cx + tw / 2, cy + 16),
                                (cx - tw / 2, cy + 17)]), hexcol("#f3ecd9"))
        caption(s, r, text, TYPE_BOLD, 28, cx, cy, INK)
    elif i == 3:
        caption(s, r, text, SERIF_BOLD, 42, cx, cy, hexcol("#3b2442"), spacing=1)
    elif i == 4:
        caption(s, r, text, BOLD_SANS, 30, cx, cy + 2, hexcol("#2a1510"), spacing=1)
    else:
        caption(s, r, text, POSTER, 50, cx, cy, hexcol("#6e1f2a"), spacing=6)


def old_patch(art):
    cx, cy = centre(OLD_KNOB)

    def p(s, r):
        ticks(s, 0, 8, 37, 43, 47, 11, INK)
        caption(s, r, "OLD", BOLD_SANS, 17, 0, -52)
    art.scrap(70, cx, cy - 8, 112, 132, "#e3c98e", angle=-1.8, prints=p)
    printed_knob(art, 71, cx, cy, 30, hexcol(SMALL_KNOB_FACE))

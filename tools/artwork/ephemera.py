"""Odds and ends glued between the controls: staff paper, a ticket, notes, a coffee ring, a rubber
stamp, a cassette card, a halftone magazine photo and a paper ruler."""

import math

import numpy as np

from artlib import SS, fbm, font, hexcol
from lettering import BOLD_SANS, INK, POSTER, TYPE, TYPE_BOLD, caption


def extras(art):
    # staff paper fragment under the left roller
    def staff(s, r):
        for g in (-26, 22):
            for k in range(5):
                y = g + k * 6
                s.ink(s.line_mask([(-80, y), (80, y)], 0.9), INK, 0.55, patchy=0)
        for k in range(6):
            x = -60 + k * 24
            y = -26 + ((k * 7) % 5) * 3
            s.ink(s.ellipse_mask(x, y, 3.6, 2.8), INK, 0.8)
            s.ink(s.line_mask([(x + 3.3, y), (x + 3.3, y - 18)], 1.0), INK, 0.8)
    art.scrap(230, 598, 254, 180, 96, "#efe7d3", angle=-4.0, prints=staff, shadow=(4, 6, 5, 0.5))
    # ticket stub over the right
    def ticket(s, r):
        caption(s, r, "ADMIT ONE", POSTER, 26, 0, -8, hexcol("#5c1b18"), spacing=2)
        caption(s, r, "No. 0047", TYPE, 13, 0, 17, hexcol("#5c1b18"))
    art.scrap(231, 935, 262, 138, 62, "#e9c46a", angle=5.0, prints=ticket, torn=(False, True, False, True),
               shadow=(4, 6, 5, 0.5))
    art.tape(232, 866, 244, 40, 14, 70)
    # a torn note below the left reel
    def note(s, r):
        caption(s, r, "side A \u2192 play backwards", TYPE, 14, 0, 0, hexcol("#1f3c6b"))
    art.scrap(233, 330, 616, 220, 30, "#fbf6e9", angle=-3.0, prints=note, torn=(False, True, False, True),
               amp=1.6, rim=1.4, shadow=(3, 5, 3, 0.5))
    def note2(s, r):
        caption(s, r, "loop \u2022 reverse \u2022 repeat", TYPE, 14, 0, 0, hexcol("#3a1b12"))
    art.scrap(234, 1160, 614, 230, 30, "#f6efdd", angle=2.5, prints=note2, torn=(False, True, False, True),
               amp=1.6, rim=1.4, shadow=(3, 5, 3, 0.5))


def kraft_band(art):
    # coffee ring stain
    def ring(s, r):
        yy, xx = np.mgrid[0:s.H, 0:s.W].astype(np.float32)
        rr = np.hypot(xx - s.W / 2, yy - s.H / 2) / SS
        wob = 1 + 0.03 * np.sin(np.arctan2(yy - s.H / 2, xx - s.W / 2) * 3 + 1.0)
        d = rr / wob
        m = np.exp(-((d - 34) / 1.6) ** 2) * 0.8 + np.clip((34 - d) / 34, 0, 1) * 0.18 * (d < 34)
        s.ink(m.astype(np.float32), hexcol("#6b4420"), 0.55, r, 0.5, clip=False)
    art.free_ink(240, 1046, 652, 90, 90, ring)

    # a rubber stamp on the kraft
    def stamp(s, r):
        col = hexcol("#9e2323")
        frame = [(-90, -18), (90, -18), (90, 18), (-90, 18), (-90, -18)]
        s.ink(s.line_mask(frame, 3.2), col, 0.8, r, 0.45, clip=False)
        s.ink(s.text_mask("\u25c0\u25c0 REVERSE \u25c0\u25c0", font("DejaVuSans-Bold.ttf", 20), 0, 1), col, 0.85,
              r, 0.45, clip=False)
    art.free_ink(241, 612, 610, 200, 50, stamp, angle=-4)

    # torn cassette card with a mirrored track list
    def jcard(s, r):
        s.ink(s.line_mask([(-86, -14), (86, -14)], 1.0), hexcol("#b23a2e"), 0.9, patchy=0)
        caption(s, r, "SIDE A", TYPE_BOLD, 12, -58, -24, INK)
        caption(s, r, "DOLBY B  NR", TYPE, 10, 40, -24, INK, 0.7)
        for k, t in enumerate(("1. first light backwards", "2. the slow return", "3. mirror choir")):
            caption(s, r, t, TYPE, 11, -4, -2 + k * 13, hexcol("#1f3c6b"))
    art.scrap(242, 832, 606, 190, 72, "#f2ede0", angle=3.0, prints=jcard, torn=(False, True, True, False),
               amp=2.0, rim=1.8, shadow=(3, 5, 4, 0.5))


def halftone(s, r, x0, y0, x1, y1, tone, pitch=4.2, colour=INK, angle=0.785):
    """Halftone dots over a box of the sheet; tone(u, v) gives darkness 0..1 for u, v in 0..1."""
    yy, xx = np.mgrid[0:s.H, 0:s.W].astype(np.float32)
    X = (xx - s.W / 2) / SS
    Y = (yy - s.H / 2) / SS
    ca, sa = math.cos(angle), math.sin(angle)
    U = (X * ca + Y * sa) / pitch
    V = (-X * sa + Y * ca) / pitch
    du = U - np.round(U)
    dv = V - np.round(V)
    dist = np.sqrt(du * du + dv * dv) * pitch
    uu = np.clip((X - x0) / (x1 - x0), 0, 1)
    vv = np.clip((Y - y0) / (y1 - y0), 0, 1)
    t = np.clip(tone(uu, vv), 0, 1)
    rad = np.sqrt(t) * pitch * 0.62
    m = np.clip((rad - dist) * SS * 0.8, 0, 1)
    m *= ((X >= x0) & (X <= x1) & (Y >= y0) & (Y <= y1))
    s.ink(m.astype(np.float32), colour, 0.9)


def magazine(art):
    # a torn magazine photo of a full moon over water, printed in halftone
    def photo(s, r):
        n = fbm(s.H, s.W, r, cell=40 * SS, octaves=4)

        def tone(u, v):
            d = np.hypot(u - 0.62, v - 0.34)
            moon = np.clip((d - 0.17) * 40, 0, 1)
            sky = 0.55 + 0.35 * v + 0.12 * n[: u.shape[0], : u.shape[1]]
            water = 0.75 - 0.5 * np.exp(-((u - 0.62) * 6) ** 2) * (v > 0.62) * (0.6 + 0.4 * np.sin(v * 90))
            t = np.where(v > 0.62, water, sky * moon + 0.08 * (1 - moon))
            return t
        halftone(s, r, -58, -58, 58, 40, tone, colour=hexcol("#1d2a3a"))
        caption(s, r, "NIGHT SIDE", BOLD_SANS, 12, 0, 52, hexcol("#1d2a3a"))
    art.scrap(250, 1444, 283, 132, 140, "#f0ebdf", angle=4.0, prints=photo, shadow=(4, 6, 5, 0.5), amp=2.6)
    art.tape(251, 1410, 215, 38, 14, -30)


def ruler(art):
    def rl(s, r):
        # mirrored like every other print: it counts from the right-hand end
        for j in range(0, 206):
            x = 510 - j * 5
            L = 9 if j % 10 == 0 else (6 if j % 5 == 0 else 3.5)
            s.ink(s.line_mask([(x, -11), (x, -11 + L)], 1.0), INK, 0.85, patchy=0)
            if j % 10 == 0 and 0 < j < 205:
                caption(s, r, str(j // 10), "lmsans10-regular.otf", 9, x, 5, INK, 0.85)
    art.scrap(260, 640, 664, 1040, 24, "#e9d9a6", angle=-0.35, prints=rl, torn=(False, True, False, True),
               amp=1.5, rim=1.4, shadow=(3, 4, 3, 0.5))

"""The ground of the collage: the black mounting card and the large torn sheets glued onto it."""

import math

import numpy as np

from artlib import SS, fbm, font, hexcol
from layout import H, W
from lettering import INK, SERIF_BOLD, newsprint


def board(art):
    """Black mounting card: felted fibres, a faint cloudiness and a vignette."""
    rng = art.sub(1)
    base = hexcol("#231c18")
    n = fbm(H, W, rng, cell=200, octaves=5)
    g = fbm(H, W, rng, cell=2.5, octaves=2)
    yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
    vig = 1.0 - 0.35 * (((xx - W / 2) / (W / 2)) ** 2 + ((yy - H / 2) / (H / 2)) ** 2) ** 1.5
    fib = np.roll(art.fields.fibres, (137, 211), axis=(0, 1))
    f = (1 + 0.22 * n + 0.16 * g + 0.55 * fib) * vig
    art.cv.rgb[:] = base * f[..., None]


def big_sheets(art):
    # top left: cream newsprint page under the left reel
    def page(s, r):
        newsprint(s, r, -270, -190, 270, 200, size=9, opacity=0.42, cols=3)
        m = s.text_mask("THE REVERSE TAPE GAZETTE", font(SERIF_BOLD, 26), 0, -198 + 4)
        s.ink(m, INK, 0.75, r)
    art.scrap(10, 302, 236, 590, 440, "#e9e0c9", angle=-1.3, prints=page, shadow=(6, 8, 8, 0.55))

    # top right: pale blue-grey drawing paper
    def grey(s, r):
        for k in range(-8, 9):
            m = s.line_mask([(-280, k * 24), (280, k * 24)], 0.7)
            s.ink(m, hexcol("#6f8fa8"), 0.28)
    art.scrap(11, 1236, 234, 560, 430, "#c9d3d0", angle=1.1, prints=grey, shadow=(6, 8, 8, 0.55))

    # torn corrugated cardboard between the reels: the flutes show where the liner peeled off
    def corrugated(s, r):
        yy, xx = np.mgrid[0:s.H, 0:s.W].astype(np.float32)
        X = (xx - s.W / 2) / SS
        Y = (yy - s.H / 2) / SS
        flute = 0.5 + 0.5 * np.sin(X * 2 * math.pi / 7.5)
        peel = (Y + 12 * np.sin(X / 37.0) + 6 * np.sin(X / 11.0 + 1)) > 18
        shade = np.where(peel, 0.72 + 0.4 * flute, 1.0)
        s.rgb *= shade[..., None].astype(np.float32)
        edge = np.abs((Y + 12 * np.sin(X / 37.0) + 6 * np.sin(X / 11.0 + 1)) - 18) < 1.4
        s.paint(edge.astype(np.float32) * s.a, hexcol("#d9c29a"), 0.8)
    art.scrap(19, 712, 262, 400, 210, "#a88458", angle=1.6, prints=corrugated, shadow=(5, 7, 6, 0.55),
            tex={"crease": 0.3})

    # right column base, behind sync and the lamp column
    def stripes(s, r):
        for k in range(-9, 10):
            s.ink(s.line_mask([(k * 10, -215), (k * 10, 215)], 1.0), hexcol("#8a7b6c"), 0.35, patchy=0)
    art.scrap(12, 1440, 560, 180, 420, "#34302e", angle=-0.8, torn=(True, False, True, True), prints=stripes)

    # centre band behind the title: dark teal card
    art.scrap(13, 772, 478, 660, 160, "#1f4a4f", angle=-0.9, shadow=(5, 7, 7, 0.6), amp=4.0)

    # lower band: kraft card under the knob panels
    art.scrap(14, 700, 640, 1220, 120, "#b08a5a", angle=0.5, torn=(True, True, True, True),
            tex={"crease": 1.2})

    # left middle: rust paper between freeze and the title
    def rust(s, r):
        for k in range(14):
            for j in range(9):
                if (k + j) % 2 == 0:
                    m = s.ellipse_mask(-150 + k * 22, -95 + j * 22, 3.2)
                    s.ink(m, hexcol("#5c1e12"), 0.55)
    art.scrap(15, 355, 520, 320, 210, "#a8442a", angle=2.2, prints=rust)

    # right middle: torn pink dotted paper
    def dots(s, r):
        for k in range(16):
            for j in range(10):
                m = s.ellipse_mask(-160 + k * 21 + (j % 2) * 10, -100 + j * 21, 2.4)
                s.ink(m, hexcol("#fbe9e4"), 0.75)
    art.scrap(16, 1170, 525, 330, 200, "#d88c8a", angle=-2.0, prints=dots)
    art.tape(17, 1018, 432, 58, 19, -28)
    art.tape(18, 214, 430, 58, 19, 32)

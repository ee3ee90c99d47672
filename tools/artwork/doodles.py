"""Ballpoint doodles, drawn last; the cleaned picture is taken just before them."""

import math

import numpy as np

from artlib import hexcol
from layout import ASTERISK_CLEANUP, SPIRAL_CLEANUP


def doodles(art):
    """A spiral on the graph paper at the left and an asterisk at the top right."""
    def spiral(s, r):
        pts = []
        turns = 3.6
        for k in range(400):
            t = k / 399
            a = t * turns * 2 * math.pi
            rad = 2 + t * 31 + math.sin(a * 3.1) * 0.8
            pts.append((math.cos(a) * rad, math.sin(a) * rad * 0.94))
        s.ink(s.line_mask(pts, 2.0), hexcol("#1d2f7a"), 0.85, r, 0.35, clip=False)
    art.free_ink(300, 88, 362, 80, 80, spiral)

    def asterisk(s, r):
        for k in range(4):
            a = k * math.pi / 4 + 0.15 + (r.random() - 0.5) * 0.12
            L = 30 + r.random() * 5
            bow = (r.random() - 0.5) * 4
            p = [(-math.cos(a) * L, -math.sin(a) * L),
                 (-math.sin(a) * bow, math.cos(a) * bow),
                 (math.cos(a) * L, math.sin(a) * L)]
            s.ink(s.line_mask(p, 2.4), hexcol("#1d2f7a"), 0.88, r, 0.35, clip=False)
    art.free_ink(301, 1437, 152, 80, 80, asterisk)


def check_cleanup(full, clean):
    """Stops if a doodle reaches outside the rectangles over which the editor shows the cleaned
    copy: the ink left outside them could not be taken away."""
    outside = np.any(full != clean, axis=2)
    for x, y, w, h in (SPIRAL_CLEANUP, ASTERISK_CLEANUP):
        outside[int(y):int(np.ceil(y + h)), int(x):int(np.ceil(x + w))] = False
    if outside.any():
        ys, xs = np.nonzero(outside)
        raise SystemExit("the doodles reach outside their cleanup rectangles in ArtworkTables.h, "
                         "e.g. at (%d, %d)" % (xs[0], ys[0]))

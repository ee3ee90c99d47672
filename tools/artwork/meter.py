"""The printed level meter in its cardboard frame, mostly hidden under the preset bar."""

import math

import numpy as np

from artlib import hexcol
from lettering import BOLD_SANS, INK, SERIF_BOLD, caption


def meter(art):
    """Printed level meter in a cardboard frame (mostly hidden under the preset bar)."""
    def card(s, r):
        s.paint(s.polygon_mask([(-228, -56), (228, -56), (228, 56), (-228, 56)]), hexcol("#efe3c1"))
        cx, cy = 0, 150
        for k in range(21):
            a = math.radians(-38 + k * 3.8)
            r0, r1 = (150, 162) if k % 5 else (146, 168)
            col = hexcol("#b0271e") if k >= 15 else INK
            s.ink(s.line_mask([(cx + math.sin(a) * r0, cy - math.cos(a) * r0),
                               (cx + math.sin(a) * r1, cy - math.cos(a) * r1)], 2.0), col, 0.9)
        arc = [(cx + math.sin(math.radians(t)) * 150, cy - math.cos(math.radians(t)) * 150)
               for t in np.linspace(-38, 38, 60)]
        s.ink(s.line_mask(arc, 1.6), INK, 0.9)
        for k, lab in zip((0, 5, 10, 13, 15, 18, 20), ("-20", "-10", "-5", "-3", "0", "+2", "+3")):
            a = math.radians(-38 + k * 3.8)
            caption(s, r, lab, BOLD_SANS, 13, cx + math.sin(a) * 182, cy - math.cos(a) * 182 + 4,
                         hexcol("#b0271e") if k >= 15 else INK)
        caption(s, r, "VU", SERIF_BOLD, 30, 0, 30)
        s.ink(s.line_mask([(0, 52), (-60, -30)], 2.2), INK, 0.9)
    art.scrap(60, 762, 102, 495, 135, "#8b6f4e", angle=0.0, torn=(False, False, False, False),
               prints=card, tex={"crease": 0.6}, shadow=(4, 6, 5, 0.5))

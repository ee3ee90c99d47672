"""The background canvas and the ways things are stuck onto it: torn scraps, bare ink, drawn
objects and masking tape. Each element draws from its own random stream, keyed by a number, so
editing one element does not reshuffle the others."""

import numpy as np

from artlib import Canvas, PaperFields, Sheet, hexcol, paper_sheet, texture_layer


class Collage:
    def __init__(self, w, h, seed):
        self.seed = seed
        self.fields = PaperFields(h, w, seed + 1)
        self.cv = Canvas(w, h, self.fields)

    def sub(self, k):
        """The random stream of element k."""
        return np.random.default_rng([self.seed, k])

    def scrap(self, key, cx, cy, w, h, colour, angle=0.0, torn=(True, True, True, True), prints=None,
              verts=None, shadow=(4, 6, 5, 0.5), amp=3.2, rim=2.6, tex=None, opacity=1.0):
        """A torn piece of paper; `prints(sheet, rng)` prints on it before it is placed."""
        rng = self.sub(key)
        s = paper_sheet(w, h, hexcol(colour) if isinstance(colour, str) else colour, rng, verts=verts,
                        torn=torn, amp=amp, rim=rim)
        if prints:
            prints(s, rng)
        L = s.to_layer(cx, cy, angle)
        texture_layer(L, self.fields, rng, **(tex or {}))
        self.cv.place(L, shadow=shadow, opacity=opacity)
        return L

    def free_ink(self, key, cx, cy, w, h, draw, angle=0.0, opacity=1.0):
        """Ink printed straight onto whatever lies below (no paper of its own).
        `draw(sheet, rng)` paints with sheet.ink(..., clip=False)."""
        rng = self.sub(key)
        s = Sheet(w, h, 6)
        s.bare = True
        draw(s, rng)
        L = s.to_layer(cx, cy, angle)
        texture_layer(L, self.fields, rng, crease=0.0, fibre=0.5, cloud=0.5)
        self.cv.over(L, opacity)

    def free_layer(self, key, cx, cy, w, h, draw, shadow=None, angle=0.0):
        """A drawn object (not a torn scrap): `draw` paints it with sheet.paint/ink(clip=False)."""
        rng = self.sub(key)
        s = Sheet(w, h, 8)
        s.bare = True
        draw(s, rng)
        L = s.to_layer(cx, cy, angle)
        texture_layer(L, self.fields, rng, crease=0.0, fibre=0.4, cloud=0.5, grain=0.7)
        self.cv.place(L, shadow=shadow)
        return L

    def tape(self, key, cx, cy, w, h, angle, colour="#e6dcc0", alpha=0.72):
        """A bit of masking tape with zigzag torn ends."""
        rng = self.sub(key)
        verts = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
        s = paper_sheet(w, h, hexcol(colour), rng, verts=verts, torn=(False, True, False, True),
                        amp=1.6, rim=0.0, fibres=False)
        # crinkle lines along the tape
        for _ in range(3):
            y = (rng.random() - 0.5) * h * 0.8
            m = s.line_mask([(-w / 2, y), (w / 2, y + (rng.random() - 0.5) * 3)], 0.8)
            s.ink(m, hexcol("#fff8e6"), 0.25)
        L = s.to_layer(cx, cy, angle)
        texture_layer(L, self.fields, rng, grain=0.6, fibre=0.3, crease=0.0)
        self.cv.shadow(L, 1.0, 1.6, 1.6, 0.28)
        self.cv.over(L, alpha)

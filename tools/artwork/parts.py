"""Printed hardware used by several groups: knobs and their tick rings, switch plates, lamp bezels
and holes, staples."""

import math

from artlib import Sheet, hexcol
from layout import LAMP_HOLE_SIZE
from lettering import INK, TYPE_BOLD, caption


def ticks(s, cx, cy, r0, r1, r2, n, colour, width=2.0, skip=()):
    """A knob's tick ring over its 270 degree sweep; the ends and the middle are longer."""
    for k in range(n):
        if k in skip:
            continue
        a = 1.25 * math.pi + k * 1.5 * math.pi / (n - 1)
        major = k in (0, (n - 1) // 2, n - 1)
        re = r2 if major else r1
        p0 = (cx + math.sin(a) * r0, cy - math.cos(a) * r0)
        p1 = (cx + math.sin(a) * re, cy - math.cos(a) * re)
        s.ink(s.line_mask([p0, p1], width * (1.25 if major else 1.0)), colour, 0.92)


def printed_knob(art, key, cx, cy, r, face, pointer=0.5):
    def k(s, rng):
        s.paint(s.ellipse_mask(0, 0, r), hexcol("#17130f"))
        s.paint(s.ellipse_mask(0, 0, r * 0.9), face)
        s.paint(s.ellipse_mask(0, 0, r * 0.9, width=max(1.2, r * 0.04)), hexcol("#221b15"), 0.9)
        a = 1.25 * math.pi + pointer * 1.5 * math.pi
        v = (math.sin(a) * r, -math.cos(a) * r)
        s.paint(s.line_mask([(0.18 * v[0], 0.18 * v[1]), (0.72 * v[0], 0.72 * v[1])],
                            max(2.2, 0.075 * r)), hexcol("#16110e"))
        s.paint(s.ellipse_mask(0, 0, 0.075 * r), hexcol("#3a2f24"))
    art.free_layer(key, cx, cy, 2 * r + 6, 2 * r + 6, k, shadow=(2.5, 4, 3, 0.55))


def switch_plate(art, key, area, w, h, light_labels=True):
    """A screwed-on plate with a recessed slot under a slide switch; OFF left, ON right."""
    x, y, aw, ah = area
    cx, cy = x + aw / 2.0, y + ah / 2.0

    def plate(s, r):
        hw, hh = w / 2.0, h / 2.0
        s.paint(s.polygon_mask([(-hw, -hh), (hw, -hh), (hw, hh), (-hw, hh)]), hexcol("#8e8a82"))
        # brushed metal: fine horizontal streaks
        for k in range(int(h * 1.5)):
            yy = -hh + (k + 0.5) * h / (h * 1.5)
            col = hexcol("#c9c5bc") if r.random() < 0.5 else hexcol("#5f5b55")
            s.paint(s.line_mask([(-hw + 1, yy), (hw - 1, yy + (r.random() - 0.5) * 0.6)], 0.5), col,
                    0.10 + 0.12 * r.random())
        s.paint(s.polygon_mask([(-hw, -hh), (hw, -hh), (hw, -hh + 1.2), (-hw, -hh + 1.2)]), hexcol("#e4e0d6"), 0.7)
        s.paint(s.polygon_mask([(-hw, hh - 1.2), (hw, hh - 1.2), (hw, hh), (-hw, hh)]), hexcol("#3b3833"), 0.7)
        # recessed slot, a little larger than the switch track, with its shaded inner lip
        sw, sh = aw / 2.0 + 1.5, (ah - 14) / 2.0 + 2.5
        s.paint(s.rounded_mask(-sw, -sh, sw, sh, sh), hexcol("#100c0a"))
        s.paint(s.rounded_mask(-sw + 1.5, -sh + 2.5, sw - 1.5, sh - 0.8, sh - 2), hexcol("#2a221d"))
        s.paint(s.rounded_mask(-sw + 1.5, sh - 2.2, sw - 1.5, sh - 0.8, 1), hexcol("#6a6258"), 0.35)
        for sx, sy in ((-hw + 6, -hh + 6), (hw - 6, -hh + 6), (-hw + 6, hh - 6), (hw - 6, hh - 6)):
            s.paint(s.ellipse_mask(sx, sy, 3.0), hexcol("#d6d1c6"))
            s.paint(s.ellipse_mask(sx, sy, 3.0, width=0.8), hexcol("#2b2723"), 0.8)
            a = r.random() * math.pi
            s.paint(s.line_mask([(sx - math.cos(a) * 2.2, sy - math.sin(a) * 2.2),
                                 (sx + math.cos(a) * 2.2, sy + math.sin(a) * 2.2)], 0.9), hexcol("#2b2723"))
        if light_labels:
            caption(s, r, "OFF", TYPE_BOLD, 10, -sw + 14, sh + 6.5, INK, 0.85)
            caption(s, r, "ON", TYPE_BOLD, 10, sw - 10, sh + 6.5, INK, 0.85)
    art.free_layer(key, cx, cy, w, h, plate, shadow=(2.5, 4, 3, 0.55))


def lamp_bezel(art, key, cx, cy, r):
    def b(s, rng):
        s.paint(s.ellipse_mask(0, 0, r), hexcol("#a89470"))
        s.paint(s.ellipse_mask(0, 0, r, width=1.0), hexcol("#3a2d20"), 0.8)
        s.paint(s.ellipse_mask(0, 0, r * 0.72), hexcol("#15110e"))
    art.free_layer(key, cx, cy, 2 * r + 4, 2 * r + 4, b, shadow=(1.5, 2.5, 2, 0.5))


def lamp_hole(art, x, y):
    # holes are identical so the unlit patch taken from the top one fits every other hole
    rng = art.sub(150)

    def hole(s, r):
        s.paint(s.ellipse_mask(0, 0, 10.5), hexcol("#7c6b52"))
        s.paint(s.ellipse_mask(0, 0, 8.6), hexcol("#141010"))
        s.paint(s.ellipse_mask(0.8, 1.2, 6.2), hexcol("#2a2220"))
    s = Sheet(*LAMP_HOLE_SIZE, 2)
    hole(s, rng)
    L = s.to_layer(x, y)
    art.cv.shadow(L, 0, 0, 1.4, 0.35)
    art.cv.over(L)


def staple(art, key, cx, cy, angle):
    """A wire staple: the crown on top, its two legs pressed in at the ends."""
    def st(s, r):
        s.paint(s.line_mask([(-9, 0), (9, 0)], 2.2), hexcol("#8f8c86"))
        s.paint(s.line_mask([(-8.5, -0.5), (8.5, -0.5)], 0.8), hexcol("#e8e6e0"), 0.8)
        for x in (-9.5, 9.5):
            s.paint(s.ellipse_mask(x, 0.3, 1.3), hexcol("#3a3733"), 0.8)
    art.free_layer(key, cx, cy, 24, 8, st, shadow=(0.8, 1.4, 0.9, 0.6), angle=angle)

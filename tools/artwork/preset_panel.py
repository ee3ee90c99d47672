"""The preset bar backdrop: crumpled kraft paper with torn edges on a torn dark-red backing.

The editor stretches this 1024 x 360 image into the top centre of the window and lays its preset
controls over the painted shapes, so the shapes sit exactly where those controls go.
"""

import math

import numpy as np

from artlib import (Layer, PaperFields, crumple, font, gauss_blur, hexcol, noise1d, paper_sheet,
                    shade_height, texture_layer)

PW, PH = 1024, 360

BACKING = "#5b1719"
KRAFT = "#bf9560"
BUTTON = "#6f1f25"
ROSE = "#8f5a57"
GLYPH = "#ffd792"
FRAME_INK = "#3a291d"

PREV_BUTTON = (75, 130, 141, 203)    # x0, y0, x1, y1
NEXT_BUTTON = (884, 130, 952, 203)
FIELD = (153, 130, 872, 203)
SAVE_BAR = (145, 215, 475, 275)
DELETE_BAR = (550, 215, 885, 275)


class PanelCanvas:
    """Transparent RGBA canvas (premultiplied float)."""

    def __init__(self):
        self.rgb = np.zeros((PH, PW, 3), np.float32)
        self.a = np.zeros((PH, PW), np.float32)

    def _win(self, L):
        x0, y0 = max(0, L.x0), max(0, L.y0)
        x1, y1 = min(PW, L.x0 + L.w), min(PH, L.y0 + L.h)
        return (slice(y0, y1), slice(x0, x1)), (slice(y0 - L.y0, y1 - L.y0), slice(x0 - L.x0, x1 - L.x0))

    def over(self, L, opacity=1.0):
        c, l = self._win(L)
        a = L.a[l] * opacity
        self.rgb[c] = self.rgb[c] * (1 - a[..., None]) + L.rgb[l] * opacity
        self.a[c] = self.a[c] * (1 - a) + a

    def shadow(self, L, dx, dy, sigma, opacity):
        """Darkens only what is already there, so nothing appears outside the paper."""
        pad = int(sigma * 3 + 2)
        a = gauss_blur(np.pad(L.a, pad), sigma) * opacity
        S = Layer(np.zeros(a.shape + (3,), np.float32), a, L.x0 - pad + int(dx), L.y0 - pad + int(dy))
        c, l = self._win(S)
        self.rgb[c] *= (1 - S.a[l])[..., None]


def wobbly_rect(x0, y0, x1, y1, r, rng, step=2.0, amp=1.4):
    """Closed outline of a rounded rectangle with a hand-drawn tremor."""
    pts = []
    corners = [(x1 - r, y0 + r, -math.pi / 2), (x1 - r, y1 - r, 0.0), (x0 + r, y1 - r, math.pi / 2),
               (x0 + r, y0 + r, math.pi)]
    for i, (cx, cy, a0) in enumerate(corners):
        for k in range(9):
            a = a0 + k * (math.pi / 2) / 8
            pts.append((cx + math.cos(a) * r, cy + math.sin(a) * r))
        nx, ny, _ = corners[(i + 1) % 4]
        ex, ey = cx + math.cos(a0 + math.pi / 2) * r, cy + math.sin(a0 + math.pi / 2) * r
        # straight run to the next corner's start
        na = corners[(i + 1) % 4][2]
        tx, ty = nx + math.cos(na) * r, ny + math.sin(na) * r
        n = int(math.hypot(tx - ex, ty - ey) / step)
        for k in range(1, n):
            t = k / n
            pts.append((ex + (tx - ex) * t, ey + (ty - ey) * t))
    n = len(pts)
    d = noise1d(n, rng, cell=30, octaves=3) * amp
    out = []
    for k, (x, y) in enumerate(pts):
        px, py = pts[(k + 1) % n]
        qx, qy = pts[k - 1]
        tx, ty = px - qx, py - qy
        tl = math.hypot(tx, ty) or 1
        out.append((x + ty / tl * d[k], y - tx / tl * d[k]))
    return out + [out[0]]


def draw(seed):
    fields = PaperFields(PH, PW, seed + 3)
    folds = crumple(PH, PW, np.random.default_rng([seed, 99]), n=320, scale=0.9)
    cv = PanelCanvas()

    def sub(k):
        return np.random.default_rng([seed, k])

    def crumpled(L, strength):
        ys = np.clip(np.arange(L.h) + L.y0, 0, PH - 1)
        xs = np.clip(np.arange(L.w) + L.x0, 0, PW - 1)
        L.rgb *= shade_height(folds[np.ix_(ys, xs)], strength)[..., None]

    # dark-red backing: torn on all sides, opaque rows about 13..342
    r = sub(2)
    s = paper_sheet(1010, 323, hexcol(BACKING), r, amp=4.0, rim=2.4, rim_colour=(0.78, 0.55, 0.52))
    L = s.to_layer(512, 177.5, 0.25)
    texture_layer(L, fields, r, grain=1.2, fibre=1.0, crease=0.0)
    crumpled(L, 0.25)
    cv.over(L)

    # the kraft sheet with the hand-drawn frame, the name field and its chevron
    r = sub(3)

    def marks(f, rr):
        for pass_ in range(2):
            pts = wobbly_rect(40 - 512, 60 - 180, 986 - 512, 300 - 180, 26, rr, amp=1.6)
            f.ink(f.line_mask(pts, 4.2 - pass_ * 1.6), hexcol(FRAME_INK), 0.85 - 0.25 * pass_, rr, 0.3)
        x0, y0, x1, y1 = FIELD
        f.paint(f.polygon_mask([(x0 + 3 - 512, y0 + 3 - 180), (x1 - 3 - 512, y0 + 2 - 180),
                                (x1 - 3 - 512, y1 - 3 - 180), (x0 + 3 - 512, y1 - 2 - 180)]), hexcol("#e8d6aa"), 0.9)
        pts = wobbly_rect(x0 - 512, y0 - 180, x1 - 512, y1 - 180, 7, rr, amp=0.9)
        f.ink(f.line_mask(pts, 3.2), hexcol(FRAME_INK), 0.9, rr, 0.2)
        cx, cy = x1 - 34, (y0 + y1) / 2
        chev = [(cx - 15 - 512, cy - 7 - 180), (cx - 512, cy + 8 - 180), (cx + 15 - 512, cy - 7 - 180)]
        f.ink(f.line_mask(chev, 6.0, joint="curve"), hexcol(BUTTON), 0.95, rr, 0.1)

    s = paper_sheet(972, 292, hexcol(KRAFT), r, amp=3.6, rim=3.0, rim_colour=(0.93, 0.86, 0.72))
    marks(s, r)
    L = s.to_layer(512, 180, -0.15)
    texture_layer(L, fields, r, grain=1.3, fibre=1.2, cloud=1.4, crease=0.0)
    crumpled(L, 0.32)
    cv.shadow(L, 3, 5, 5, 0.55)
    cv.over(L)

    # buttons and bars: pieces of coloured paper cut with scissors and glued on
    def piece(key, box, colour, glyph=None):
        x0, y0, x1, y1 = box
        rr = sub(key)
        w, h = x1 - x0, y1 - y0
        sh = paper_sheet(w, h, hexcol(colour), rr, torn=(False, False, False, False), amp=1.0, rim=0.0,
                         fibres=False)
        if glyph:
            sh.ink(sh.text_mask(glyph, font("LeagueSpartan-Bold.otf", 58), 0, 1, mirror=False),
                   hexcol(GLYPH), 0.95, rr, 0.15)
        P = sh.to_layer((x0 + x1) / 2.0, (y0 + y1) / 2.0, (rr.random() - 0.5) * 0.8)
        texture_layer(P, fields, rr, grain=1.0, fibre=0.8, crease=0.0)
        crumpled(P, 0.30)
        cv.shadow(P, 1.5, 2.5, 2.2, 0.5)
        cv.over(P)

    # masking tape over two corners of the kraft
    for key, (tx, ty, ang) in ((20, (54, 52, 38)), (21, (970, 310, 32))):
        rr = sub(key)
        tp = paper_sheet(70, 22, hexcol("#e6dcc0"), rr, torn=(False, True, False, True), amp=1.6, rim=0.0,
                         fibres=False)
        T = tp.to_layer(tx, ty, ang)
        texture_layer(T, fields, rr, grain=0.6, fibre=0.3, crease=0.0)
        cv.shadow(T, 1, 2, 1.6, 0.3)
        cv.over(T, 0.72)

    piece(10, PREV_BUTTON, BUTTON, "<")
    piece(11, NEXT_BUTTON, BUTTON, ">")
    piece(12, SAVE_BAR, BUTTON)
    piece(13, DELETE_BAR, ROSE)

    a = np.clip(cv.a, 0, 1)
    rgb = np.where(a[..., None] > 1e-4, cv.rgb / np.maximum(a, 1e-4)[..., None], 0.0)
    out = np.concatenate([rgb, a[..., None]], axis=2)
    return (np.clip(out, 0, 1) * 255 + 0.5).astype(np.uint8)

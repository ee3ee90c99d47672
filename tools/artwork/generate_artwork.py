#!/usr/bin/python3
"""Draws Ombrelo's editor artwork and writes it to source/resources/.

    /usr/bin/python3 tools/artwork/generate_artwork.py [--out DIR]

Writes ombrelo_background.png (1536 x 1024 RGBA), doodle_cleanup.png (1536 x 1024 RGB, the same
picture without the two pen doodles) and preset_panel.png (1024 x 360 RGBA). The output depends only
on the seeds below and the installed fonts, so re-running it reproduces the files byte for byte.
Every word printed on the background is mirrored left to right; the editor shows the picture as is.
"""

import argparse
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageOps

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import (SS, Canvas, PaperFields, Sheet, fbm, font, gauss_blur, hexcol, paper_sheet,  # noqa: E402
                    texture_layer)
import preset_panel  # noqa: E402

W, H = 1536, 1024
SEED = 20240611

# Positions the editor code relies on (artwork pixels).
REELS = [(198, 86, 300, 300), (1054, 87, 300, 300)]
LAMPS = [(1477, 511), (1477, 548), (1477, 584), (1477, 625), (1476, 658), (1477, 695)]
LAMP_CAPTIONS = ["1/32", "1/16", "1/8", "1/4", "1/2", "1 BAR"]
KNOBS = [(62, 735, 138, 148), (292, 735, 138, 148), (516, 736, 138, 148),
         (727, 739, 138, 148), (947, 736, 138, 148), (1170, 735, 138, 148)]
KNOB_FACES = ["#147672", "#d78b13", "#d8af35", "#67496e", "#147f7c", "#bd4352"]
KNOB_CAPTIONS = ["TIME", "FEEDBACK", "FADE", "AGE", "SPREAD", "MIX"]
FREEZE_SWITCH = (75, 518, 64, 45)
FREEZE_LAMP = (158, 540)
SYNC_SWITCH = (1396, 425, 64, 46)
SYNC_LAMP = (1480, 452)

INK = hexcol("#1b1511")
CREAM_INK = hexcol("#f1e6cc")

BOLD_SANS = "LeagueSpartan-Bold.otf"
POSTER = "BebasNeue-Regular.otf"
TYPE = "lmmono10-regular.otf"
TYPE_BOLD = "lmmonolt10-bold.otf"
SERIF_BOLD = "lmroman10-bold.otf"


class Art:
    def __init__(self):
        self.rng = np.random.default_rng(SEED)
        self.fields = PaperFields(H, W, SEED + 1)
        self.cv = Canvas(W, H, self.fields)

    def sub(self, k):
        """A child generator: each element draws from its own stream, so editing one element
        does not reshuffle the others."""
        return np.random.default_rng([SEED, k])

    # --------------------------------------------------------------------------------------
    def scrap(self, key, cx, cy, w, h, colour, angle=0.0, torn=(True, True, True, True), prints=None,
              verts=None, shadow=(4, 6, 5, 0.5), amp=3.2, rim=2.6, tex=None, opacity=1.0):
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

    # --------------------------------------------------------------------------------------
    def board(self):
        """Black mounting card: felted fibres, a faint cloudiness and a vignette."""
        rng = self.sub(1)
        base = hexcol("#231c18")
        n = fbm(H, W, rng, cell=200, octaves=5)
        g = fbm(H, W, rng, cell=2.5, octaves=2)
        yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)
        vig = 1.0 - 0.35 * (((xx - W / 2) / (W / 2)) ** 2 + ((yy - H / 2) / (H / 2)) ** 2) ** 1.5
        fib = np.roll(self.fields.fibres, (137, 211), axis=(0, 1))
        f = (1 + 0.22 * n + 0.16 * g + 0.55 * fib) * vig
        self.cv.rgb[:] = base * f[..., None]

    # --------------------------------------------------------------------------------------
    # printed matter helpers

    @staticmethod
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

    @staticmethod
    def caption(s, rng, text, fname, size, cx, cy, colour=INK, opacity=0.93, spacing=0.0, angle=0.0):
        m = s.text_mask(text, font(fname, size), cx, cy, mirror=True, spacing=spacing, angle=angle)
        s.ink(m, colour, opacity, rng, 0.22)

    # --------------------------------------------------------------------------------------
    def big_sheets(self):
        # top left: cream newsprint page under the left reel
        def page(s, r):
            self.newsprint(s, r, -270, -190, 270, 200, size=9, opacity=0.42, cols=3)
            m = s.text_mask("THE REVERSE TAPE GAZETTE", font(SERIF_BOLD, 26), 0, -198 + 4)
            s.ink(m, INK, 0.75, r)
        self.scrap(10, 302, 236, 590, 440, "#e9e0c9", angle=-1.3, prints=page, shadow=(6, 8, 8, 0.55))

        # top right: pale blue-grey drawing paper
        def grey(s, r):
            for k in range(-8, 9):
                m = s.line_mask([(-280, k * 24), (280, k * 24)], 0.7)
                s.ink(m, hexcol("#6f8fa8"), 0.28)
        self.scrap(11, 1236, 234, 560, 430, "#c9d3d0", angle=1.1, prints=grey, shadow=(6, 8, 8, 0.55))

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
        self.scrap(19, 712, 262, 400, 210, "#a88458", angle=1.6, prints=corrugated, shadow=(5, 7, 6, 0.55),
                   tex={"crease": 0.3})

        # right column base, behind sync and the lamp column
        def stripes(s, r):
            for k in range(-9, 10):
                s.ink(s.line_mask([(k * 10, -215), (k * 10, 215)], 1.0), hexcol("#8a7b6c"), 0.35, patchy=0)
        self.scrap(12, 1440, 560, 180, 420, "#34302e", angle=-0.8, torn=(True, False, True, True), prints=stripes)

        # centre band behind the title: dark teal card
        self.scrap(13, 772, 478, 660, 160, "#1f4a4f", angle=-0.9, shadow=(5, 7, 7, 0.6), amp=4.0)

        # lower band: kraft card under the knob panels
        self.scrap(14, 700, 640, 1220, 120, "#b08a5a", angle=0.5, torn=(True, True, True, True),
                   tex={"crease": 1.2})

        # left middle: rust paper between freeze and the title
        def rust(s, r):
            for k in range(14):
                for j in range(9):
                    if (k + j) % 2 == 0:
                        m = s.ellipse_mask(-150 + k * 22, -95 + j * 22, 3.2)
                        s.ink(m, hexcol("#5c1e12"), 0.55)
        self.scrap(15, 355, 520, 320, 210, "#a8442a", angle=2.2, prints=rust)

        # right middle: torn pink dotted paper
        def dots(s, r):
            for k in range(16):
                for j in range(10):
                    m = s.ellipse_mask(-160 + k * 21 + (j % 2) * 10, -100 + j * 21, 2.4)
                    s.ink(m, hexcol("#fbe9e4"), 0.75)
        self.scrap(16, 1170, 525, 330, 200, "#d88c8a", angle=-2.0, prints=dots)
        self.tape(17, 1018, 432, 58, 19, -28)
        self.tape(18, 214, 430, 58, 19, 32)

    # --------------------------------------------------------------------------------------
    def normal_slider_strip(self):
        def strip(s, r):
            for k in range(11):
                y = -64 + k * 12.8
                L = 9 if k % 5 == 0 else 5
                s.ink(s.line_mask([(-25, y), (-25 + L, y)], 1.4), INK, 0.85)
                s.ink(s.line_mask([(25 - L, y), (25, y)], 1.4), INK, 0.85)
            s.ink(s.line_mask([(0, -66), (0, 66)], 7), hexcol("#2b211b"), 0.5)
            self.caption(s, r, "NORMAL", TYPE_BOLD, 14, 0, 86)
            self.caption(s, r, "+", TYPE_BOLD, 14, 0, -84)
        # slider (104, 114, 34, 148): centre x 121, track 124..252
        self.scrap(20, 121, 190, 74, 200, "#efe6cf", angle=0.0, torn=(True, False, True, False),
                   prints=strip, shadow=(3, 5, 4, 0.5))
        self.tape(21, 121, 92, 56, 18, -4)

    # --------------------------------------------------------------------------------------
    def reel(self, idx):
        x, y, w, h = REELS[idx]
        cx, cy = x + w / 2.0, y + h / 2.0
        rng = self.sub(40 + idx)
        R = 154
        s = Sheet(2 * R, 2 * R, 6)
        if idx == 0:
            rim_col, spoke_col, hub_col = hexcol("#b7b2a6"), hexcol("#1d1a18"), hexcol("#e7dcc2")
            text_col = INK
        else:
            rim_col, spoke_col, hub_col = hexcol("#dccfb2"), hexcol("#7a3322"), hexcol("#efe3c6")
            text_col = hexcol("#5a2216")
        yy, xx = np.mgrid[0:s.H, 0:s.W].astype(np.float32)
        rr = np.hypot(xx - s.W / 2 + 0.5, yy - s.H / 2 + 0.5) / SS

        def ring(r0, r1):
            return np.clip(np.minimum(rr - r0, r1 - rr) * SS, 0, 1)

        # back flange seen through the windows, then the wound tape pack with its layers
        s.paint(ring(0, R), hexcol("#4d443d") if idx == 0 else hexcol("#3a3430"))
        pack = 108 + idx * -14
        bands = 0.78 + 0.22 * np.sin(rr * 2.1) * np.sin(rr * 0.37 + idx)
        # a soft sheen band across the wound tape; radial only, so it holds still as the reel turns
        bands = bands * (1.0 + 0.28 * np.exp(-((rr - pack * 0.72) / (pack * 0.16)) ** 2))
        tape = hexcol("#5a3b27")[None, None, :] * (bands[..., None] * (0.9 + 0.1 * np.cos(rr * 5.3))[..., None])
        pm = ring(30, pack)
        s.rgb = s.rgb * (1 - pm[..., None]) + tape * pm[..., None]
        s.paint(ring(pack - 1.2, pack), hexcol("#2b1d14"), 0.8)
        # flange: outer rim ring plus three spokes and the inner ring, one cut-out shape
        ang = np.arctan2(yy - s.H / 2, xx - s.W / 2)
        spokes = np.zeros_like(rr)
        for k in range(3):
            a0 = -math.pi / 2 + k * 2 * math.pi / 3 + idx * 0.35
            d = np.angle(np.exp(1j * (ang - a0)))
            half = (16 + rr * 0.16) / np.maximum(rr, 1)
            spokes = np.maximum(spokes, np.clip((half - np.abs(d)) * rr * SS, 0, 1))
        spokes *= np.clip((128 - rr) * SS, 0, 1) * np.clip((rr - 30) * SS, 0, 1)
        inner = ring(26, 48)
        flange = np.maximum(spokes, inner)
        edge = np.clip(gauss_blur(flange, 1.2 * SS) * 2.2 - 0.1, 0, 1) - flange
        s.paint(np.clip(edge, 0, 1), hexcol("#9c8f80") if idx == 0 else hexcol("#d08a6a"), 0.55)
        s.paint(flange, spoke_col)
        # soft occlusion around the spokes onto the tape (symmetric, so it turns with the reel)
        occl = gauss_blur(np.maximum(spokes, inner), 4 * SS) - np.maximum(spokes, inner)
        s.rgb *= (1 - 0.45 * np.clip(occl, 0, 1))[..., None]
        s.paint(ring(126, R), rim_col)
        bevel = np.clip(1 - (rr - 126) / 5.0, 0, 1) * (rr >= 126) + np.clip(1 - (R - rr) / 4.0, 0, 1) * (rr <= R)
        s.rgb *= (1 - 0.22 * bevel.astype(np.float32))[..., None]
        s.paint(ring(126, 127.6), hexcol("#2a2522"), 0.7)
        s.paint(ring(R - 1.2, R), hexcol("#3a332d"), 0.6)
        # edge dashes and a printed legend on the rim, mirrored
        marks = s.new_mask()
        d = ImageDraw.Draw(marks)
        for k in range(60):
            a = k * 2 * math.pi / 60
            r0, r1 = (146, 151) if k % 5 else (143, 151)
            p0 = s.to_px(math.cos(a) * r0, math.sin(a) * r0)
            p1 = s.to_px(math.cos(a) * r1, math.sin(a) * r1)
            d.line([p0, p1], fill=255, width=int(1.3 * SS))
        s.ink(marks, text_col, 0.8)
        legend = ("OMBRELO  \u2022  LOW NOISE STUDIO TAPE  \u2022  1/4 INCH  \u2022  "
                  if idx == 0 else "TAKE-UP REEL  \u2022  OMBRELO  \u2022  REVERSE  \u2022  ")
        self._ring_text(s, legend, font(TYPE_BOLD, 11), 135.5, text_col, rng, start=-math.pi / 2)
        # hub cap with spindle hole and three drive notches
        s.paint(ring(0, 27), hub_col)
        s.paint(ring(25.8, 27), hexcol("#3a2f26"), 0.8)
        s.paint(ring(18, 19), hexcol("#6b5a48"), 0.5)
        s.paint(ring(0, 8.5), hexcol("#120e0c"))
        for k in range(3):
            a = k * 2 * math.pi / 3 + 0.5 + idx
            c, sn, q = math.cos(a), math.sin(a), 1.7
            m = s.polygon_mask([(c * 8 - sn * q, sn * 8 + c * q), (c * 12.5 - sn * q, sn * 12.5 + c * q),
                                (c * 12.5 + sn * q, sn * 12.5 - c * q), (c * 8 + sn * q, sn * 8 - c * q)])
            s.paint(m, hexcol("#120e0c"))
        for k in range(3):
            a = k * 2 * math.pi / 3 + math.pi / 3 + idx * 0.35 - math.pi / 2
            s.paint(s.ellipse_mask(math.cos(a) * 37, math.sin(a) * 37, 2.6), hexcol("#8f8677"))
            s.paint(s.ellipse_mask(math.cos(a) * 37, math.sin(a) * 37, 2.6, width=0.8), hexcol("#0e0b09"), 0.7)
        L = s.to_layer(cx, cy)
        texture_layer(L, self.fields, rng, grain=0.8, cloud=0.6, fibre=0.6, crease=0.0, speck=0.5)
        self.cv.place(L, shadow=(6, 9, 7, 0.6))

    @staticmethod
    def _ring_text(s, text, fnt, radius, colour, rng, start=0.0):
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

    # --------------------------------------------------------------------------------------
    def transport(self):
        """Tape path, guide rollers, drive belts and the head block between the reels."""
        lc = (348.0, 236.0)
        rc = (1204.0, 237.0)
        rolL, rolR = (548.0, 392.0), (1000.0, 392.0)
        rr = 21.0
        ty = rolL[1] + rr  # the tape runs along the bottom of both rollers
        ox, oy = 776, 300

        def tangent(c, r0, p, r1, side):
            dx, dy = p[0] - c[0], p[1] - c[1]
            dd = math.hypot(dx, dy)
            a = math.atan2(dy, dx) + math.acos((r0 - r1) / dd) * side
            return ((c[0] + math.cos(a) * r0, c[1] + math.sin(a) * r0),
                    (p[0] + math.cos(a) * r1, p[1] + math.sin(a) * r1))

        def arc(c, r, a0, a1, n=12):
            return [(c[0] + math.cos(a0 + (a1 - a0) * k / n) * r, c[1] + math.sin(a0 + (a1 - a0) * k / n) * r)
                    for k in range(n + 1)]

        a0, a1 = tangent(lc, 150, rolL, rr, -1)
        b0, b1 = tangent(rc, 150, rolR, rr, 1)
        ta = math.atan2(a1[1] - rolL[1], a1[0] - rolL[0])
        tb = math.atan2(b1[1] - rolR[1], b1[0] - rolR[0])
        if tb < -math.pi / 2:
            tb += 2 * math.pi
        path = [a0] + arc(rolL, rr, ta, math.pi / 2) + arc(rolR, rr, math.pi / 2, tb) + [b0]
        path = [(x - ox, y - oy) for x, y in path]

        # head block with two heads, a capstan and its pinch roller; the tape passes in front
        def block(s, r):
            s.paint(s.polygon_mask([(-80, -30), (80, -30), (84, 20), (-84, 20)]), hexcol("#2e2a27"))
            s.paint(s.polygon_mask([(-80, -30), (80, -30), (80.5, -26), (-80.5, -26)]), hexcol("#5a534c"))
            for hx in (-38, 14):
                s.paint(s.polygon_mask([(hx - 17, -12), (hx + 17, -12), (hx + 15, 22), (hx - 15, 22)]),
                        hexcol("#aaa69e"))
                s.paint(s.ellipse_mask(hx, -12, 17, 5), hexcol("#d9d5cc"))
                s.paint(s.polygon_mask([(hx - 0.7, -4), (hx + 0.7, -4), (hx + 0.7, 22), (hx - 0.7, 22)]),
                        hexcol("#1a1715"))
            self.caption(s, r, "PLAY", TYPE_BOLD, 9, -38, -21, CREAM_INK, 0.8)
            self.caption(s, r, "REC", TYPE_BOLD, 9, 14, -21, CREAM_INK, 0.8)
            s.paint(s.ellipse_mask(62, 8, 13), hexcol("#151211"))
            s.paint(s.ellipse_mask(62, 8, 13, width=1.2), hexcol("#4b4039"))
            s.paint(s.ellipse_mask(62, 8, 3.5), hexcol("#8d857a"))
            for sx in (-70, 40):
                s.paint(s.ellipse_mask(sx, 8, 3.2), hexcol("#8d857a"))
                s.paint(s.ellipse_mask(sx, 8, 1.0), hexcol("#111111"))
        self.free_layer(58, 776, ty - 18, 180, 60, block, shadow=(3, 5, 4, 0.6))

        def draw_tape(s, r):
            s.ink(s.line_mask(path, 7.0), hexcol("#4a2f1f"), 1.0, clip=False, patchy=0)
            s.ink(s.line_mask(path, 2.0), hexcol("#7a5236"), 0.55, clip=False, patchy=0)
        self.free_layer(50, ox, oy, 940, 260, draw_tape, shadow=(2, 4, 3, 0.55))

        # drive belts: thin rubber loops from each roller's hub to a pulley on the head block
        def belts(s, r):
            for p, q in ((rolL, (706.0, 392.0)), (rolR, (846.0, 392.0))):
                pr, qr = 8.0, 6.0
                dx, dy = q[0] - p[0], q[1] - p[1]
                dd = math.hypot(dx, dy)
                nx, ny = -dy / dd, dx / dd
                for side in (-1, 1):
                    s.ink(s.line_mask([(p[0] + nx * pr * side - ox, p[1] + ny * pr * side - oy),
                                       (q[0] + nx * qr * side - ox, q[1] + ny * qr * side - oy)], 2.2),
                          hexcol("#121010"), 0.95, clip=False, patchy=0)
                s.ink(s.ellipse_mask(q[0] - ox, q[1] - oy, qr + 1.1, width=2.2), hexcol("#121010"), 0.95,
                      clip=False, patchy=0)
                s.paint(s.ellipse_mask(q[0] - ox, q[1] - oy, qr), hexcol("#9a9184"))
                s.paint(s.ellipse_mask(q[0] - ox, q[1] - oy, 2), hexcol("#1a1512"))

        # guide rollers: paper discs with a brass ring and a dark axle, belt groove on the hub
        for k, (px, py) in enumerate((rolL, rolR)):
            def roller(s, r):
                s.paint(s.ellipse_mask(0, 0, rr + 1), hexcol("#2a2320"))
                s.paint(s.ellipse_mask(0, 0, rr - 2), hexcol("#c9b27a"))
                s.paint(s.ellipse_mask(0, 0, rr - 7), hexcol("#e8dfc7"))
                s.paint(s.ellipse_mask(0, 0, 9.2, width=2.2), hexcol("#121010"), 0.95)
                s.paint(s.ellipse_mask(0, 0, 4.5), hexcol("#16110e"))
            self.free_layer(55 + k, px, py, 2 * rr + 6, 2 * rr + 6, roller, shadow=(3, 5, 3, 0.55))
        self.free_layer(51, ox, oy, 940, 260, belts, shadow=(1.5, 2.5, 1.5, 0.45))

    def staple(self, key, cx, cy, angle):
        """A wire staple: the crown on top, its two legs pressed in at the ends."""
        def st(s, r):
            s.paint(s.line_mask([(-9, 0), (9, 0)], 2.2), hexcol("#8f8c86"))
            s.paint(s.line_mask([(-8.5, -0.5), (8.5, -0.5)], 0.8), hexcol("#e8e6e0"), 0.8)
            for x in (-9.5, 9.5):
                s.paint(s.ellipse_mask(x, 0.3, 1.3), hexcol("#3a3733"), 0.8)
        self.free_layer(key, cx, cy, 24, 8, st, shadow=(0.8, 1.4, 0.9, 0.6), angle=angle)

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

    # --------------------------------------------------------------------------------------
    def meter(self):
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
                self.caption(s, r, lab, BOLD_SANS, 13, cx + math.sin(a) * 182, cy - math.cos(a) * 182 + 4,
                             hexcol("#b0271e") if k >= 15 else INK)
            self.caption(s, r, "VU", SERIF_BOLD, 30, 0, 30)
            s.ink(s.line_mask([(0, 52), (-60, -30)], 2.2), INK, 0.9)
        self.scrap(60, 762, 102, 495, 135, "#8b6f4e", angle=0.0, torn=(False, False, False, False),
                   prints=card, tex={"crease": 0.6}, shadow=(4, 6, 5, 0.5))

    # --------------------------------------------------------------------------------------
    def old_patch(self):
        cx, cy = 764, 296  # centre of the age-motion knob (726, 252, 76, 88)

        def p(s, r):
            self.ticks(s, 0, 8, 37, 43, 47, 11, INK)
            self.caption(s, r, "OLD", BOLD_SANS, 17, 0, -52)
        self.scrap(70, cx, cy - 8, 112, 132, "#e3c98e", angle=-1.8, prints=p)
        self.printed_knob(71, cx, cy, 30, hexcol("#9b6334"))

    def switch_plate(self, key, area, w, h, light_labels=True):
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
                self.caption(s, r, "OFF", TYPE_BOLD, 10, -sw + 14, sh + 6.5, INK, 0.85)
                self.caption(s, r, "ON", TYPE_BOLD, 10, sw - 10, sh + 6.5, INK, 0.85)
        self.free_layer(key, cx, cy, w, h, plate, shadow=(2.5, 4, 3, 0.55))

    @staticmethod
    def ticks(s, cx, cy, r0, r1, r2, n, colour, width=2.0, skip=()):
        for k in range(n):
            if k in skip:
                continue
            a = 1.25 * math.pi + k * 1.5 * math.pi / (n - 1)
            major = k in (0, (n - 1) // 2, n - 1)
            re = r2 if major else r1
            p0 = (cx + math.sin(a) * r0, cy - math.cos(a) * r0)
            p1 = (cx + math.sin(a) * re, cy - math.cos(a) * re)
            s.ink(s.line_mask([p0, p1], width * (1.25 if major else 1.0)), colour, 0.92)

    def printed_knob(self, key, cx, cy, r, face, pointer=0.5):
        def k(s, rng):
            s.paint(s.ellipse_mask(0, 0, r), hexcol("#17130f"))
            s.paint(s.ellipse_mask(0, 0, r * 0.9), face)
            s.paint(s.ellipse_mask(0, 0, r * 0.9, width=max(1.2, r * 0.04)), hexcol("#221b15"), 0.9)
            a = 1.25 * math.pi + pointer * 1.5 * math.pi
            v = (math.sin(a) * r, -math.cos(a) * r)
            s.paint(s.line_mask([(0.18 * v[0], 0.18 * v[1]), (0.72 * v[0], 0.72 * v[1])],
                                max(2.2, 0.075 * r)), hexcol("#16110e"))
            s.paint(s.ellipse_mask(0, 0, 0.075 * r), hexcol("#3a2f24"))
        self.free_layer(key, cx, cy, 2 * r + 6, 2 * r + 6, k, shadow=(2.5, 4, 3, 0.55))

    # --------------------------------------------------------------------------------------
    def knob_panels(self):
        panels = ["#e6d7a4", "#30596a", "#74364b", "#b9c09a", "#d57d62", "#a9c0c4"]
        tick = [INK, CREAM_INK, CREAM_INK, INK, INK, INK]
        angles = [-1.6, 1.2, -0.7, 1.8, -1.3, 0.9]
        for i, (x, y, w, h) in enumerate(KNOBS):
            cx, cy = x + w / 2.0, y + h / 2.0
            pcx, pcy = cx + (i % 2) * 3 - 1, cy + 38

            def p(s, r, i=i):
                self.caption_style(s, r, i, KNOB_CAPTIONS[i], 0, 112)
            self.scrap(80 + i, pcx, pcy, 204, 272, panels[i], angle=angles[i], prints=p,
                       torn=(i % 2 == 0, True, True, i % 2 == 1), shadow=(5, 8, 7, 0.6))

            def tk(s, r, i=i):
                self.ticks(s, 0, 0, 65, 72, 79, 11, tick[i], 2.4)
                for k in range(10):
                    a = 1.25 * math.pi + (k + 0.5) * 1.5 * math.pi / 10
                    s.ink(s.ellipse_mask(math.sin(a) * 69, -math.cos(a) * 69, 1.3), tick[i], 0.85, clip=False)
                for lab, a in (("0", 1.25 * math.pi), ("10", 2.75 * math.pi)):
                    m = s.text_mask(lab, font(BOLD_SANS, 13), math.sin(a) * 90, -math.cos(a) * 90 + 2)
                    s.ink(m, tick[i], 0.9, clip=False)
            self.free_ink(90 + i, cx, cy, 200, 200, tk)
            self.printed_knob(100 + i, cx, cy, 56, hexcol(KNOB_FACES[i]))
        # tape holding some panels down
        self.tape(110, 58, 700, 60, 20, 38)
        self.tape(111, 470, 690, 64, 20, -12)
        self.tape(112, 1106, 962, 62, 20, 14)
        self.tape(113, 1330, 700, 60, 20, -40)

    def caption_style(self, s, r, i, text, cx, cy):
        if i == 0:   # stamped
            self.caption(s, r, text, POSTER, 44, cx, cy, hexcol("#1c3f3d"), spacing=3)
        elif i == 1:  # embossed label tape
            f = font(BOLD_SANS, 22)
            tw = f.getlength(text) / SS + 26
            s.paint(s.polygon_mask([(cx - tw / 2, cy - 15), (cx + tw / 2, cy - 14), (cx + tw / 2, cy + 15),
                                    (cx - tw / 2, cy + 14)]), hexcol("#141414"))
            self.caption(s, r, text, BOLD_SANS, 22, cx, cy + 2, hexcol("#f2f0ea"), 0.95, spacing=1.5)
        elif i == 2:  # typed on a slip
            f = font(TYPE_BOLD, 28)
            tw = f.getlength(text) / SS + 24
            s.paint(s.polygon_mask([(cx - tw / 2, cy - 17), (cx + tw / 2, cy - 19), (cx + tw / 2, cy + 16),
                                    (cx - tw / 2, cy + 17)]), hexcol("#f3ecd9"))
            self.caption(s, r, text, TYPE_BOLD, 28, cx, cy, INK)
        elif i == 3:
            self.caption(s, r, text, SERIF_BOLD, 42, cx, cy, hexcol("#3b2442"), spacing=1)
        elif i == 4:
            self.caption(s, r, text, BOLD_SANS, 30, cx, cy + 2, hexcol("#2a1510"), spacing=1)
        else:
            self.caption(s, r, text, POSTER, 50, cx, cy, hexcol("#6e1f2a"), spacing=6)

    # --------------------------------------------------------------------------------------
    def left_column(self):
        # graph paper with the spiral doodle on it
        def graph(s, r):
            for k in range(-9, 10):
                col = hexcol("#7fa6c0")
                op = 0.5 if k % 5 == 0 else 0.28
                s.ink(s.line_mask([(k * 10, -80), (k * 10, 80)], 0.8), col, op, patchy=0)
                s.ink(s.line_mask([(-95, k * 10), (95, k * 10)], 0.8), col, op, patchy=0)
        self.scrap(120, 96, 366, 160, 130, "#f1efe6", angle=-2.4, prints=graph, shadow=(4, 6, 5, 0.55))

        # FREEZE caption patch
        def fz(s, r):
            self.caption(s, r, "FREEZE", POSTER, 46, 0, 2, hexcol("#12324a"), spacing=3)
        self.scrap(121, 110, 462, 166, 58, "#bfdde4", angle=-1.2, prints=fz, shadow=(4, 6, 5, 0.55))

        # switch plate on a cream card
        def card(s, r):
            pass
        self.scrap(122, 116, 543, 150, 94, "#d9cfb7", angle=0.0, torn=(True, False, True, False),
                   prints=card, shadow=(4, 6, 5, 0.55))
        self.switch_plate(126, FREEZE_SWITCH, 88, 66)
        self.lamp_bezel(123, *FREEZE_LAMP, 11.5)

        # snowflake near (220, 545), printed on a little ice-blue square
        def flake(s, r):
            col = hexcol("#f4fbff")
            for k in range(6):
                a = k * math.pi / 3
                dx, dy = math.cos(a), math.sin(a)
                s.ink(s.line_mask([(0, 0), (dx * 14, dy * 14)], 2.2), col, 0.95, patchy=0)
                for t in (6.5, 10.5):
                    bx, by = dx * t, dy * t
                    for sgn in (-1, 1):
                        aa = a + sgn * 0.8
                        s.ink(s.line_mask([(bx, by), (bx + math.cos(aa) * 4.5, by + math.sin(aa) * 4.5)], 1.6),
                              col, 0.95, patchy=0)
            s.ink(s.ellipse_mask(0, 0, 2.6), col, 0.95, patchy=0)
        self.scrap(124, 221, 545, 40, 40, "#4f8fb0", angle=7.0, prints=flake, shadow=(3, 4, 3, 0.5),
                   amp=1.6, rim=1.6)

        self.tape(125, 40, 440, 40, 15, 60)

    def lamp_bezel(self, key, cx, cy, r):
        def b(s, rng):
            s.paint(s.ellipse_mask(0, 0, r), hexcol("#a89470"))
            s.paint(s.ellipse_mask(0, 0, r, width=1.0), hexcol("#3a2d20"), 0.8)
            s.paint(s.ellipse_mask(0, 0, r * 0.72), hexcol("#15110e"))
        self.free_layer(key, cx, cy, 2 * r + 4, 2 * r + 4, b, shadow=(1.5, 2.5, 2, 0.5))

    # --------------------------------------------------------------------------------------
    def right_column(self):
        # output knob patch: ticks around the knob at (1430, 55, 64, 64)
        ocx, ocy = 1462, 87

        def op(s, r):
            # the top of the ring stays clear for the OUTPUT label the editor paints there
            self.ticks(s, 0, 0, 31, 35, 38, 9, INK, 1.8, skip=(3, 4, 5))
        self.scrap(130, ocx, 80, 118, 112, "#e1b86a", angle=1.5, prints=op, shadow=(4, 6, 5, 0.55))
        self.printed_knob(131, ocx, ocy, 25, hexcol("#9b6334"))

        # sync caption on a pink patch, switch plate and lamp socket
        def pink(s, r):
            self.caption(s, r, "SYNC", POSTER, 36, 14, -48, hexcol("#4a1530"), spacing=4)
        self.scrap(132, 1432, 440, 170, 132, "#eaa2b4", angle=-1.0, prints=pink, shadow=(4, 6, 5, 0.55))

        self.switch_plate(133, SYNC_SWITCH, 88, 66)
        self.lamp_bezel(134, *SYNC_LAMP, 16.0)

        # division scale: ivory card, six lamp holes and mirrored captions
        def scale(s, r):
            ox, oy = 1452, 603
            s.ink(s.line_mask([(1500 - ox, 508 - oy), (1500 - ox, 698 - oy)], 1.6), INK, 0.85, patchy=0)
            for (lx, ly), lab in zip(LAMPS, LAMP_CAPTIONS):
                s.ink(s.line_mask([(1493 - ox, ly - oy), (1507 - ox, ly - oy)], 1.6), INK, 0.85, patchy=0)
                f = font(BOLD_SANS, 17)
                tw = f.getlength(lab) / SS
                self.caption(s, r, lab, BOLD_SANS, 17, 1458 - tw / 2 - ox, ly + 1 - oy, INK)
            self.caption(s, r, "DIV", TYPE_BOLD, 12, 1420 - ox, 716 - oy, INK, 0.8)
        self.scrap(135, 1452, 603, 128, 236, "#e6dcc3", angle=0.0, torn=(True, True, True, True),
                   prints=scale, amp=2.4, shadow=(4, 6, 5, 0.55),
                   tex={"crease": 0.0, "cloud": 0.4, "grain": 0.5, "fibre": 0.35, "speck": 0.0})
        for (lx, ly) in LAMPS:
            self.lamp_hole(lx, ly)

        # LOW / HIGH patch with two slider slots at (1374, 793, 34, 137) and (1444, 793, 34, 137)
        def lh(s, r):
            ox, oy = 1428, 850
            self.caption(s, r, "LOW", BOLD_SANS, 19, 1391 - ox, 774 - oy, INK)
            self.caption(s, r, "HIGH", BOLD_SANS, 19, 1461 - ox, 774 - oy, INK)
            for sx in (1391, 1461):
                s.ink(s.line_mask([(sx - ox, 806 - oy), (sx - ox, 918 - oy)], 6.5), hexcol("#2b211b"), 0.45, patchy=0)
                for k in range(9):
                    y = 806 + k * 14 - oy
                    L = 8 if k % 4 == 0 else 4.5
                    s.ink(s.line_mask([(sx - 24 - ox, y), (sx - 24 + L - ox, y)], 1.4), INK, 0.85)
            s.ink(s.line_mask([(1426 - ox, 806 - oy), (1426 - ox, 918 - oy)], 1.0), INK, 0.5)
        self.scrap(136, 1428, 850, 150, 212, "#cfe0c5", angle=0.0, torn=(True, True, True, True),
                   prints=lh, shadow=(4, 6, 5, 0.55))
        self.tape(137, 1500, 752, 48, 16, -35)

    def lamp_hole(self, x, y):
        # holes are identical so the unlit patch taken from the top one fits every other hole
        rng = self.sub(150)

        def hole(s, r):
            s.paint(s.ellipse_mask(0, 0, 10.5), hexcol("#7c6b52"))
            s.paint(s.ellipse_mask(0, 0, 8.6), hexcol("#141010"))
            s.paint(s.ellipse_mask(0.8, 1.2, 6.2), hexcol("#2a2220"))
        s = Sheet(26, 26, 2)
        hole(s, rng)
        L = s.to_layer(x, y)
        self.cv.shadow(L, 0, 0, 1.4, 0.35)
        self.cv.over(L)

    # --------------------------------------------------------------------------------------
    def title(self):
        """OMBRELO in ransom-note letters, laid out left to right and then mirrored as a whole."""
        letters = "OMBRELO"
        styles = [
            ("BebasNeue-Regular.otf", 78, "#f1e7cf", "#1a1410"),
            ("lmroman10-bold.otf", 66, "#1b1b1b", "#f0e8d8"),
            ("LeagueSpartan-Black.otf", 60, "#d8a12e", "#1f1510"),
            ("EBGaramond12-Bold.otf", 70, "#e4ddd0", "#8c1c1c"),
            ("Courier Prime Bold.otf", 70, "#c43a2f", "#f8efe0"),
            ("lmsans10-bold.otf", 66, "#9bbfd1", "#14202b"),
            ("DejaVuSerif-Bold.ttf", 58, "#f4d23c", "#161210"),
        ]
        cx0, cy0 = 770, 466
        xs = [-196, -130, -64, 0, 66, 130, 194]
        rng = self.sub(200)
        for i, ch in enumerate(letters):
            fname, size, paper, ink = styles[i]
            w = 56 + rng.random() * 10
            h = 76 + rng.random() * 10
            ang = (rng.random() - 0.5) * 14
            dy = (rng.random() - 0.5) * 12

            def p(s, r, ch=ch, fname=fname, size=size, ink=ink):
                self.caption(s, r, ch, fname, size, 0, 0, hexcol(ink), 0.96)
            # mirrored: the i-th letter from the left ends up i-th from the right
            x = cx0 - xs[i]
            self.scrap(210 + i, x, cy0 + dy, w, h, paper, angle=ang, prints=p, shadow=(4, 6, 4, 0.6),
                       amp=2.2, rim=1.8, torn=(rng.random() < 0.6, True, rng.random() < 0.6, True))

        def sub(s, r):
            self.caption(s, r, "stereo reverse tape delay", TYPE, 20, 0, 1, INK, 0.9)
        self.scrap(220, 772, 534, 330, 30, "#f5f1e6", angle=0.6, prints=sub, torn=(False, True, False, True),
                   amp=1.8, rim=1.4, shadow=(3, 5, 3, 0.55))
        self.tape(221, 604, 530, 36, 14, 80)
        self.tape(222, 940, 538, 36, 14, 100)

    # --------------------------------------------------------------------------------------
    def extras(self):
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
        self.scrap(230, 598, 254, 180, 96, "#efe7d3", angle=-4.0, prints=staff, shadow=(4, 6, 5, 0.5))
        # ticket stub over the right
        def ticket(s, r):
            self.caption(s, r, "ADMIT ONE", POSTER, 26, 0, -8, hexcol("#5c1b18"), spacing=2)
            self.caption(s, r, "No. 0047", TYPE, 13, 0, 17, hexcol("#5c1b18"))
        self.scrap(231, 935, 262, 138, 62, "#e9c46a", angle=5.0, prints=ticket, torn=(False, True, False, True),
                   shadow=(4, 6, 5, 0.5))
        self.tape(232, 866, 244, 40, 14, 70)
        # a torn note below the left reel
        def note(s, r):
            self.caption(s, r, "side A \u2192 play backwards", TYPE, 14, 0, 0, hexcol("#1f3c6b"))
        self.scrap(233, 330, 616, 220, 30, "#fbf6e9", angle=-3.0, prints=note, torn=(False, True, False, True),
                   amp=1.6, rim=1.4, shadow=(3, 5, 3, 0.5))
        def note2(s, r):
            self.caption(s, r, "loop \u2022 reverse \u2022 repeat", TYPE, 14, 0, 0, hexcol("#3a1b12"))
        self.scrap(234, 1160, 614, 230, 30, "#f6efdd", angle=2.5, prints=note2, torn=(False, True, False, True),
                   amp=1.6, rim=1.4, shadow=(3, 5, 3, 0.5))

    def kraft_band(self):
        # coffee ring stain
        def ring(s, r):
            yy, xx = np.mgrid[0:s.H, 0:s.W].astype(np.float32)
            rr = np.hypot(xx - s.W / 2, yy - s.H / 2) / SS
            wob = 1 + 0.03 * np.sin(np.arctan2(yy - s.H / 2, xx - s.W / 2) * 3 + 1.0)
            d = rr / wob
            m = np.exp(-((d - 34) / 1.6) ** 2) * 0.8 + np.clip((34 - d) / 34, 0, 1) * 0.18 * (d < 34)
            s.ink(m.astype(np.float32), hexcol("#6b4420"), 0.55, r, 0.5, clip=False)
        self.free_ink(240, 1046, 652, 90, 90, ring)

        # a rubber stamp on the kraft
        def stamp(s, r):
            col = hexcol("#9e2323")
            frame = [(-90, -18), (90, -18), (90, 18), (-90, 18), (-90, -18)]
            s.ink(s.line_mask(frame, 3.2), col, 0.8, r, 0.45, clip=False)
            s.ink(s.text_mask("\u25c0\u25c0 REVERSE \u25c0\u25c0", font("DejaVuSans-Bold.ttf", 20), 0, 1), col, 0.85,
                  r, 0.45, clip=False)
        self.free_ink(241, 612, 610, 200, 50, stamp, angle=-4)

        # torn cassette card with a mirrored track list
        def jcard(s, r):
            s.ink(s.line_mask([(-86, -14), (86, -14)], 1.0), hexcol("#b23a2e"), 0.9, patchy=0)
            self.caption(s, r, "SIDE A", TYPE_BOLD, 12, -58, -24, INK)
            self.caption(s, r, "DOLBY B  NR", TYPE, 10, 40, -24, INK, 0.7)
            for k, t in enumerate(("1. first light backwards", "2. the slow return", "3. mirror choir")):
                self.caption(s, r, t, TYPE, 11, -4, -2 + k * 13, hexcol("#1f3c6b"))
        self.scrap(242, 832, 606, 190, 72, "#f2ede0", angle=3.0, prints=jcard, torn=(False, True, True, False),
                   amp=2.0, rim=1.8, shadow=(3, 5, 4, 0.5))

    def halftone(self, s, r, x0, y0, x1, y1, tone, pitch=4.2, colour=INK, angle=0.785):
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

    def magazine(self):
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
            self.halftone(s, r, -58, -58, 58, 40, tone, colour=hexcol("#1d2a3a"))
            self.caption(s, r, "NIGHT SIDE", BOLD_SANS, 12, 0, 52, hexcol("#1d2a3a"))
        self.scrap(250, 1444, 283, 132, 140, "#f0ebdf", angle=4.0, prints=photo, shadow=(4, 6, 5, 0.5), amp=2.6)
        self.tape(251, 1410, 215, 38, 14, -30)

    def ruler(self):
        def rl(s, r):
            # mirrored like every other print: it counts from the right-hand end
            for j in range(0, 206):
                x = 510 - j * 5
                L = 9 if j % 10 == 0 else (6 if j % 5 == 0 else 3.5)
                s.ink(s.line_mask([(x, -11), (x, -11 + L)], 1.0), INK, 0.85, patchy=0)
                if j % 10 == 0 and 0 < j < 205:
                    self.caption(s, r, str(j // 10), "lmsans10-regular.otf", 9, x, 5, INK, 0.85)
        self.scrap(260, 640, 664, 1040, 24, "#e9d9a6", angle=-0.35, prints=rl, torn=(False, True, False, True),
                   amp=1.5, rim=1.4, shadow=(3, 4, 3, 0.5))

    # --------------------------------------------------------------------------------------
    def doodles(self):
        """Ballpoint doodles, drawn last; the cleaned picture is taken just before them."""
        def spiral(s, r):
            pts = []
            turns = 3.6
            for k in range(400):
                t = k / 399
                a = t * turns * 2 * math.pi
                rad = 2 + t * 31 + math.sin(a * 3.1) * 0.8
                pts.append((math.cos(a) * rad, math.sin(a) * rad * 0.94))
            s.ink(s.line_mask(pts, 2.0), hexcol("#1d2f7a"), 0.85, r, 0.35, clip=False)
        self.free_ink(300, 88, 362, 80, 80, spiral)

        def asterisk(s, r):
            for k in range(4):
                a = k * math.pi / 4 + 0.15 + (r.random() - 0.5) * 0.12
                L = 30 + r.random() * 5
                bow = (r.random() - 0.5) * 4
                p = [(-math.cos(a) * L, -math.sin(a) * L),
                     (-math.sin(a) * bow, math.cos(a) * bow),
                     (math.cos(a) * L, math.sin(a) * L)]
                s.ink(s.line_mask(p, 2.4), hexcol("#1d2f7a"), 0.88, r, 0.35, clip=False)
        self.free_ink(301, 1437, 152, 80, 80, asterisk)

    # --------------------------------------------------------------------------------------
    def build(self):
        self.board()
        self.big_sheets()
        self.meter()
        self.normal_slider_strip()
        self.extras()
        self.kraft_band()
        self.ruler()
        self.magazine()
        self.transport()
        self.reel(0)
        self.reel(1)
        self.old_patch()
        self.title()
        self.left_column()
        self.right_column()
        self.knob_panels()
        self.staple(400, 764, 236 - 8, 4)
        self.staple(401, 1452, 494, -3)
        self.staple(402, 1428, 752, 2)
        self.staple(403, 118, 914, -6)
        clean = self.cv.rgb.copy()
        self.doodles()
        return self.cv.rgb, clean


def to8(rgb):
    return (np.clip(rgb, 0, 1) * 255 + 0.5).astype(np.uint8)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "source", "resources")))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    art = Art()
    full, clean = art.build()
    bg = np.concatenate([to8(full), np.full((H, W, 1), 255, np.uint8)], axis=2)
    Image.fromarray(bg, "RGBA").save(os.path.join(args.out, "ombrelo_background.png"), optimize=False,
                                     compress_level=9)
    Image.fromarray(to8(clean), "RGB").save(os.path.join(args.out, "doodle_cleanup.png"), compress_level=9)
    panel = preset_panel.draw(SEED + 7)
    Image.fromarray(panel, "RGBA").save(os.path.join(args.out, "preset_panel.png"), compress_level=9)
    for n in ("ombrelo_background.png", "doodle_cleanup.png", "preset_panel.png"):
        p = os.path.join(args.out, n)
        print("%-24s %9d bytes" % (n, os.path.getsize(p)))


if __name__ == "__main__":
    main()

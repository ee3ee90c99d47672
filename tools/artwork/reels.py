"""The tape machine: the two reels (their squares are cut out and turned by the editor) and the
tape path between them with its guide rollers, drive belts and head block."""

import math

import numpy as np
from PIL import ImageDraw

from artlib import SS, Sheet, font, gauss_blur, hexcol, texture_layer
from layout import REELS
from lettering import CREAM_INK, INK, TYPE_BOLD, caption, ring_text


def reel(art, idx):
    x, y, w, h = REELS[idx]
    cx, cy = x + w / 2.0, y + h / 2.0
    rng = art.sub(40 + idx)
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
    ring_text(s, legend, font(TYPE_BOLD, 11), 135.5, text_col, rng, start=-math.pi / 2)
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
    texture_layer(L, art.fields, rng, grain=0.8, cloud=0.6, fibre=0.6, crease=0.0, speck=0.5)
    art.cv.place(L, shadow=(6, 9, 7, 0.6))


def transport(art):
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
        caption(s, r, "PLAY", TYPE_BOLD, 9, -38, -21, CREAM_INK, 0.8)
        caption(s, r, "REC", TYPE_BOLD, 9, 14, -21, CREAM_INK, 0.8)
        s.paint(s.ellipse_mask(62, 8, 13), hexcol("#151211"))
        s.paint(s.ellipse_mask(62, 8, 13, width=1.2), hexcol("#4b4039"))
        s.paint(s.ellipse_mask(62, 8, 3.5), hexcol("#8d857a"))
        for sx in (-70, 40):
            s.paint(s.ellipse_mask(sx, 8, 3.2), hexcol("#8d857a"))
            s.paint(s.ellipse_mask(sx, 8, 1.0), hexcol("#111111"))
    art.free_layer(58, 776, ty - 18, 180, 60, block, shadow=(3, 5, 4, 0.6))

    def draw_tape(s, r):
        s.ink(s.line_mask(path, 7.0), hexcol("#4a2f1f"), 1.0, clip=False, patchy=0)
        s.ink(s.line_mask(path, 2.0), hexcol("#7a5236"), 0.55, clip=False, patchy=0)
    art.free_layer(50, ox, oy, 940, 260, draw_tape, shadow=(2, 4, 3, 0.55))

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
        art.free_layer(55 + k, px, py, 2 * rr + 6, 2 * rr + 6, roller, shadow=(3, 5, 3, 0.55))
    art.free_layer(51, ox, oy, 940, 260, belts, shadow=(1.5, 2.5, 1.5, 0.45))

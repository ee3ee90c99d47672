"""The two side columns: the NORMAL slider strip and FREEZE on the left; OUTPUT, SYNC, the division
lamps and the LOW / HIGH sliders on the right."""

import math

from artlib import SS, font, hexcol
from layout import (FREEZE_LAMP, FREEZE_SWITCH, LAMP_CAPTIONS, LAMPS, OCTAVE_SLIDERS, OUTPUT_KNOB, SMALL_KNOB_FACE,
                    SYNC_LAMP, SYNC_SWITCH, centre)
from lettering import BOLD_SANS, INK, POSTER, TYPE_BOLD, caption
from parts import lamp_bezel, lamp_hole, printed_knob, switch_plate, ticks


def normal_slider_strip(art):
    def strip(s, r):
        for k in range(11):
            y = -64 + k * 12.8
            L = 9 if k % 5 == 0 else 5
            s.ink(s.line_mask([(-25, y), (-25 + L, y)], 1.4), INK, 0.85)
            s.ink(s.line_mask([(25 - L, y), (25, y)], 1.4), INK, 0.85)
        s.ink(s.line_mask([(0, -66), (0, 66)], 7), hexcol("#2b211b"), 0.5)
        caption(s, r, "NORMAL", TYPE_BOLD, 14, 0, 86)
        caption(s, r, "+", TYPE_BOLD, 14, 0, -84)
    # the strip runs down the NORMAL slider's centre line
    x = centre(OCTAVE_SLIDERS[1])[0]
    art.scrap(20, x, 190, 74, 200, "#efe6cf", angle=0.0, torn=(True, False, True, False),
               prints=strip, shadow=(3, 5, 4, 0.5))
    art.tape(21, x, 92, 56, 18, -4)


def left_column(art):
    # graph paper with the spiral doodle on it
    def graph(s, r):
        for k in range(-9, 10):
            col = hexcol("#7fa6c0")
            op = 0.5 if k % 5 == 0 else 0.28
            s.ink(s.line_mask([(k * 10, -80), (k * 10, 80)], 0.8), col, op, patchy=0)
            s.ink(s.line_mask([(-95, k * 10), (95, k * 10)], 0.8), col, op, patchy=0)
    art.scrap(120, 96, 366, 160, 130, "#f1efe6", angle=-2.4, prints=graph, shadow=(4, 6, 5, 0.55))

    # FREEZE caption patch
    def fz(s, r):
        caption(s, r, "FREEZE", POSTER, 46, 0, 2, hexcol("#12324a"), spacing=3)
    art.scrap(121, 110, 462, 166, 58, "#bfdde4", angle=-1.2, prints=fz, shadow=(4, 6, 5, 0.55))

    # switch plate on a cream card
    def card(s, r):
        pass
    art.scrap(122, 116, 543, 150, 94, "#d9cfb7", angle=0.0, torn=(True, False, True, False),
               prints=card, shadow=(4, 6, 5, 0.55))
    switch_plate(art, 126, FREEZE_SWITCH, 88, 66)
    lamp_bezel(art, 123, *FREEZE_LAMP, 11.5)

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
    art.scrap(124, 221, 545, 40, 40, "#4f8fb0", angle=7.0, prints=flake, shadow=(3, 4, 3, 0.5),
               amp=1.6, rim=1.6)

    art.tape(125, 40, 440, 40, 15, 60)


def right_column(art):
    # output knob patch: ticks around the knob
    ocx, ocy = centre(OUTPUT_KNOB)

    def op(s, r):
        # the top of the ring stays clear for the OUTPUT label the editor paints there
        ticks(s, 0, 0, 31, 35, 38, 9, INK, 1.8, skip=(3, 4, 5))
    art.scrap(130, ocx, 80, 118, 112, "#e1b86a", angle=1.5, prints=op, shadow=(4, 6, 5, 0.55))
    printed_knob(art, 131, ocx, ocy, 25, hexcol(SMALL_KNOB_FACE))

    # sync caption on a pink patch, switch plate and lamp socket
    def pink(s, r):
        caption(s, r, "SYNC", POSTER, 36, 14, -48, hexcol("#4a1530"), spacing=4)
    art.scrap(132, 1432, 440, 170, 132, "#eaa2b4", angle=-1.0, prints=pink, shadow=(4, 6, 5, 0.55))

    switch_plate(art, 133, SYNC_SWITCH, 88, 66)
    lamp_bezel(art, 134, *SYNC_LAMP, 16.0)

    # division scale: ivory card, six lamp holes and mirrored captions
    def scale(s, r):
        ox, oy = 1452, 603
        s.ink(s.line_mask([(1500 - ox, 508 - oy), (1500 - ox, 698 - oy)], 1.6), INK, 0.85, patchy=0)
        for (lx, ly), lab in zip(LAMPS, LAMP_CAPTIONS):
            s.ink(s.line_mask([(1493 - ox, ly - oy), (1507 - ox, ly - oy)], 1.6), INK, 0.85, patchy=0)
            f = font(BOLD_SANS, 17)
            tw = f.getlength(lab) / SS
            caption(s, r, lab, BOLD_SANS, 17, 1458 - tw / 2 - ox, ly + 1 - oy, INK)
        caption(s, r, "DIV", TYPE_BOLD, 12, 1420 - ox, 716 - oy, INK, 0.8)
    art.scrap(135, 1452, 603, 128, 236, "#e6dcc3", angle=0.0, torn=(True, True, True, True),
               prints=scale, amp=2.4, shadow=(4, 6, 5, 0.55),
               tex={"crease": 0.0, "cloud": 0.4, "grain": 0.5, "fibre": 0.35, "speck": 0.0})
    for (lx, ly) in LAMPS:
        lamp_hole(art, lx, ly)

    # LOW / HIGH patch with the two slider slots
    low_x, high_x = centre(OCTAVE_SLIDERS[0])[0], centre(OCTAVE_SLIDERS[2])[0]

    def lh(s, r):
        ox, oy = 1428, 850
        caption(s, r, "LOW", BOLD_SANS, 19, low_x - ox, 774 - oy, INK)
        caption(s, r, "HIGH", BOLD_SANS, 19, high_x - ox, 774 - oy, INK)
        for sx in (low_x, high_x):
            s.ink(s.line_mask([(sx - ox, 806 - oy), (sx - ox, 918 - oy)], 6.5), hexcol("#2b211b"), 0.45, patchy=0)
            for k in range(9):
                y = 806 + k * 14 - oy
                L = 8 if k % 4 == 0 else 4.5
                s.ink(s.line_mask([(sx - 24 - ox, y), (sx - 24 + L - ox, y)], 1.4), INK, 0.85)
        s.ink(s.line_mask([(1426 - ox, 806 - oy), (1426 - ox, 918 - oy)], 1.0), INK, 0.5)
    art.scrap(136, 1428, 850, 150, 212, "#cfe0c5", angle=0.0, torn=(True, True, True, True),
               prints=lh, shadow=(4, 6, 5, 0.55))
    art.tape(137, 1500, 752, 48, 16, -35)

#!/usr/bin/python3
"""Draws Ombrelo's editor artwork and writes it to source/resources/.

    /usr/bin/python3 tools/artwork/generate_artwork.py [--out DIR]

Writes ombrelo_background.png (1536 x 1024 RGBA), doodle_cleanup.png (1536 x 1024 RGB, the same
picture without the two pen doodles) and preset_panel.png (1024 x 360 RGBA). The output depends only
on the seeds below and the installed fonts, so re-running it reproduces the files byte for byte.
Every word printed on the background is mirrored left to right; the editor shows the picture as is.
The positions the editor relies on are read from source/editor/ArtworkTables.h (see layout.py).
"""

import argparse
import os
import sys

import numpy as np
from PIL import Image

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import columns  # noqa: E402
import doodles  # noqa: E402
import ephemera  # noqa: E402
import ground  # noqa: E402
import knobs  # noqa: E402
import meter  # noqa: E402
import preset_panel  # noqa: E402
import reels  # noqa: E402
import title  # noqa: E402
from collage import Collage  # noqa: E402
from layout import H, W  # noqa: E402
from parts import staple  # noqa: E402

SEED = 20240611


def build_background():
    """The background with its doodles and the cleaned copy taken just before them, in drawing order."""
    art = Collage(W, H, SEED)
    ground.board(art)
    ground.big_sheets(art)
    meter.meter(art)
    columns.normal_slider_strip(art)
    ephemera.extras(art)
    ephemera.kraft_band(art)
    ephemera.ruler(art)
    ephemera.magazine(art)
    reels.transport(art)
    reels.reel(art, 0)
    reels.reel(art, 1)
    knobs.old_patch(art)
    title.title(art)
    columns.left_column(art)
    columns.right_column(art)
    knobs.knob_panels(art)
    staple(art, 400, 764, 236 - 8, 4)
    staple(art, 401, 1452, 494, -3)
    staple(art, 402, 1428, 752, 2)
    staple(art, 403, 118, 914, -6)
    clean = art.cv.rgb.copy()
    doodles.doodles(art)
    return art.cv.rgb, clean


def to8(rgb):
    return (np.clip(rgb, 0, 1) * 255 + 0.5).astype(np.uint8)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.normpath(os.path.join(here, "..", "..", "source", "resources")))
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    full, clean = build_background()
    full8, clean8 = to8(full), to8(clean)
    doodles.check_cleanup(full8, clean8)
    bg = np.concatenate([full8, np.full((H, W, 1), 255, np.uint8)], axis=2)
    Image.fromarray(bg, "RGBA").save(os.path.join(args.out, "ombrelo_background.png"), optimize=False,
                                     compress_level=9)
    Image.fromarray(clean8, "RGB").save(os.path.join(args.out, "doodle_cleanup.png"), compress_level=9)
    panel = preset_panel.draw(SEED + 7)
    Image.fromarray(panel, "RGBA").save(os.path.join(args.out, "preset_panel.png"), compress_level=9)
    for n in ("ombrelo_background.png", "doodle_cleanup.png", "preset_panel.png"):
        p = os.path.join(args.out, n)
        print("%-24s %9d bytes" % (n, os.path.getsize(p)))


if __name__ == "__main__":
    main()

"""OMBRELO in ransom-note letters and the subtitle strip under it."""

from artlib import hexcol
from lettering import INK, TYPE, caption


def title(art):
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
    rng = art.sub(200)
    for i, ch in enumerate(letters):
        fname, size, paper, ink = styles[i]
        w = 56 + rng.random() * 10
        h = 76 + rng.random() * 10
        ang = (rng.random() - 0.5) * 14
        dy = (rng.random() - 0.5) * 12

        def p(s, r, ch=ch, fname=fname, size=size, ink=ink):
            caption(s, r, ch, fname, size, 0, 0, hexcol(ink), 0.96)
        # mirrored: the i-th letter from the left ends up i-th from the right
        x = cx0 - xs[i]
        art.scrap(210 + i, x, cy0 + dy, w, h, paper, angle=ang, prints=p, shadow=(4, 6, 4, 0.6),
                   amp=2.2, rim=1.8, torn=(rng.random() < 0.6, True, rng.random() < 0.6, True))

    def sub(s, r):
        caption(s, r, "stereo reverse tape delay", TYPE, 20, 0, 1, INK, 0.9)
    art.scrap(220, 772, 534, 330, 30, "#f5f1e6", angle=0.6, prints=sub, torn=(False, True, False, True),
               amp=1.8, rim=1.4, shadow=(3, 5, 3, 0.55))
    art.tape(221, 604, 530, 36, 14, 80)
    art.tape(222, 940, 538, 36, 14, 100)

"""Where the printed controls sit, in pixels of the 1536 x 1024 background.

The positions the editor relies on are read from source/editor/ArtworkTables.h, so the picture and
the editor cannot drift apart; only the printed captions are the artwork's own.
"""

import artwork_tables

_t = artwork_tables.read()


def _rect(r):
    return (r.x, r.y, r.width, r.height)


def _point(p):
    return (p.x, p.y)


def centre(rect):
    x, y, w, h = rect
    return (x + w / 2.0, y + h / 2.0)


def _rgb_hex(argb):
    if argb >> 24 != 0xFF:
        raise artwork_tables.TableError("knob face colour %#010x is not opaque" % argb)
    return "#%06x" % (argb & 0xFFFFFF)


W = artwork_tables.require(_t, "artworkWidth", kind="int")
H = artwork_tables.require(_t, "artworkHeight", kind="int")

REELS = [_rect(r) for r in artwork_tables.require(_t, "reelSourceRects", 2, "ArtworkRect")]
LAMPS = [_point(p) for p in artwork_tables.require(_t, "divisionLightPoints", 6, "ArtworkPoint")]
LAMP_CAPTIONS = ["1/32", "1/16", "1/8", "1/4", "1/2", "1 BAR"]
KNOBS = [_rect(r) for r in artwork_tables.require(_t, "knobHitRects", 6, "ArtworkRectF")]
KNOB_FACES = [_rgb_hex(c) for c in artwork_tables.require(_t, "knobFaceColours", 6, "int")]
KNOB_CAPTIONS = ["TIME", "FEEDBACK", "FADE", "AGE", "SPREAD", "MIX"]
OUTPUT_KNOB = _rect(artwork_tables.require(_t, "outputKnobRect", kind="ArtworkRectF"))
OLD_KNOB = _rect(artwork_tables.require(_t, "oldKnobRect", kind="ArtworkRectF"))
SMALL_KNOB_FACE = _rgb_hex(artwork_tables.require(_t, "oldAndOutputFaceColour", kind="int"))
# low, normal, high
OCTAVE_SLIDERS = [_rect(r) for r in artwork_tables.require(_t, "octaveSliderRects", 3, "ArtworkRectF")]
FREEZE_SWITCH = _rect(artwork_tables.require(_t, "freezeSwitchArea", kind="ArtworkRectF"))
FREEZE_LAMP = _point(artwork_tables.require(_t, "freezeLampCentre", kind="ArtworkPoint"))
SYNC_SWITCH = _rect(artwork_tables.require(_t, "syncSwitchArea", kind="ArtworkRectF"))
SYNC_LAMP = _point(artwork_tables.require(_t, "syncLampCentre", kind="ArtworkPoint"))
SPIRAL_CLEANUP = _rect(artwork_tables.require(_t, "spiralDoodleCleanupRect", kind="ArtworkRectF"))
ASTERISK_CLEANUP = _rect(artwork_tables.require(_t, "asteriskDoodleCleanupRect", kind="ArtworkRectF"))

# The editor stamps the unlit top hole over every lamp, so the holes are drawn that size, centred on
# their lamps.
_off = artwork_tables.require(_t, "divisionLampOffSourceRect", kind="ArtworkRect")
LAMP_HOLE_SIZE = (_off.width, _off.height)
if (_off.x + _off.width / 2.0, _off.y + _off.height / 2.0) != LAMPS[0]:
    raise artwork_tables.TableError("divisionLampOffSourceRect is not centred on the top division lamp")

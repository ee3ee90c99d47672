#!/usr/bin/python3
"""Checks that the artwork generator reads every position table of ArtworkTables.h and that a header
whose shape it does not know stops it with a clear message instead of being half read.

    /usr/bin/python3 tools/artwork/test_artwork_tables.py
"""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork_tables  # noqa: E402
from artwork_tables import TableError  # noqa: E402

with open(artwork_tables.HEADER, encoding="utf-8") as _f:
    HEADER_TEXT = _f.read()


def declarations(text):
    """The number of constexpr declarations, counted independently of the reader."""
    code = re.sub(r"//[^\n]*", "", re.sub(r"/\*.*?\*/", "", text, flags=re.S))
    return len(re.findall(r"\bconstexpr\b", code))


class ReadsTheHeader(unittest.TestCase):
    def test_every_declaration_is_read(self):
        tables = artwork_tables.read()
        self.assertEqual(len(tables), declarations(HEADER_TEXT))

    def test_the_generator_finds_every_table_it_draws_from(self):
        import layout  # stops with a TableError naming the table if one is missing or reshaped
        self.assertEqual((layout.W, layout.H), (1536, 1024))
        self.assertEqual(len(layout.LAMPS), len(layout.LAMP_CAPTIONS))
        self.assertEqual(len(layout.KNOBS), len(layout.KNOB_CAPTIONS))
        self.assertEqual(len(layout.KNOB_FACES), len(layout.KNOBS))

    def test_values_and_kinds(self):
        t = artwork_tables.read(text="""
            #pragma once
            #include <array>
            namespace ombrelo
            {
            struct P { float x, y; };
            struct R { int x, y; int w; int h; };
            constexpr int width = 1536;
            constexpr float gain = -0.5f;  // trailing comment
            /* a block
               comment */ constexpr std::array<std::uint32_t, 2> colours{{0xFF147672u, 0x00000001u}};
            constexpr std::array<P, 2> points{{ {1.0f, 2.5f}, {3.f, .5f} }};
            constexpr std::array<R, 1> rects{{
                {1, 2, 3, 4}, // the last entry may keep its comma
            }};
            constexpr R one{-1, 0, 0, 7};
            } // namespace ombrelo
        """)
        self.assertEqual(t["width"], 1536)
        self.assertEqual(t["gain"], -0.5)
        self.assertEqual(t["colours"], (0xFF147672, 1))
        self.assertEqual([tuple(p) for p in t["points"]], [(1.0, 2.5), (3.0, 0.5)])
        self.assertEqual(t["points"][1].y, 0.5)
        self.assertEqual(t["rects"][0].h, 4)
        self.assertEqual(tuple(t["one"]), (-1, 0, 0, 7))

    def test_layout_changes_do_not_matter(self):
        squeezed = re.sub(r"\s+", " ", re.sub(r"//[^\n]*", "", HEADER_TEXT))
        squeezed = squeezed.replace("#pragma once ", "#pragma once\n").replace("> ", ">\n")
        self.assertEqual(artwork_tables.read(text=squeezed), artwork_tables.read())


class RefusesAnUnknownShape(unittest.TestCase):
    # (what changed, text in the header, its replacement, part of the message)
    CASES = [
        ("array size", "std::array<ArtworkRect, 2> reelSourceRects", "std::array<ArtworkRect, 3> reelSourceRects",
         "holds 2 entries, its type says 3"),
        ("float without f", "{1477.0f, 511.0f}, // 1/32", "{1477.0, 511.0f}, // 1/32", "a float needs"),
        ("int in a float field", "{75.0f, 518.0f, 64.0f, 45.0f}", "{75, 518.0f, 64.0f, 45.0f}", "a float needs"),
        ("float in an int field", "{1464, 498, 26, 26}", "{1464.0f, 498, 26, 26}", "an int needs"),
        ("field missing", "{1464, 498, 26, 26}", "{1464, 498, 26}", "3 values for the 4 fields"),
        ("field too many", "{1464, 498, 26, 26}", "{1464, 498, 26, 26, 1}", "more values than ArtworkRect"),
        ("colour not hex", "0xFF147672u", "4279531122u", "a colour needs"),
        ("colour without u", "0xFF147672u", "0xFF147672", "a colour needs"),
        ("unknown type", "constexpr ArtworkRectF outputLabelRect", "constexpr ArtworkBox outputLabelRect",
         "unknown type ArtworkBox"),
        ("field of another type", "float x, y, width, height;", "double x, y, width, height;",
         "neither int nor float"),
        ("expression", "artworkWidth = 1536;", "artworkWidth = 1024 + 512;", "expected ';', found '+'"),
        ("function", "constexpr int artworkHeight = 1024;", "inline int artworkHeight() { return 1024; }",
         "expected a struct or a constexpr value"),
        ("macro", "#include <cstdint>", "#define ARTWORK_W 1536", "unexpected preprocessor line"),
        ("name twice", "constexpr int artworkHeight", "constexpr int artworkWidth", "artworkWidth defined twice"),
        ("text after the namespace", "} // namespace ombrelo", "} // namespace ombrelo\nint stray;",
         "text after the namespace"),
        ("another namespace", "namespace ombrelo\n", "namespace ombrelo::art\n", "expected 'ombrelo'"),
        ("cut short", "} // namespace ombrelo", "", "header ends early"),
    ]

    def test_each_change_stops_the_reader(self):
        for what, old, new, message in self.CASES:
            with self.subTest(what):
                self.assertIn(old, HEADER_TEXT, "the case no longer applies to the header")
                with self.assertRaises(TableError) as caught:
                    artwork_tables.read(text=HEADER_TEXT.replace(old, new, 1))
                self.assertIn(message, str(caught.exception))
                self.assertRegex(str(caught.exception), r"ArtworkTables\.h:\d+: ")

    def test_a_missing_or_reshaped_table_is_named(self):
        tables = artwork_tables.read()
        cases = [
            ("syncLampCenter", None, None, "no table syncLampCenter"),
            ("knobHitRects", 5, "ArtworkRectF", "knobHitRects should be an array of 5"),
            ("freezeLampCentre", 2, None, "freezeLampCentre should be an array of 2"),
            ("knobHitRects", 6, "ArtworkRect", "knobHitRects should hold ArtworkRect"),
            ("artworkWidth", None, "float", "artworkWidth should hold float"),
        ]
        for name, length, kind, message in cases:
            with self.subTest(name=name, length=length, kind=kind):
                with self.assertRaises(TableError) as caught:
                    artwork_tables.require(tables, name, length, kind)
                self.assertIn(message, str(caught.exception))


try:
    import numpy as np
    import doodles
except ImportError:  # the drawing kit needs numpy and Pillow; the reader needs neither
    doodles = None


@unittest.skipIf(doodles is None, "numpy or Pillow not installed")
class DoodlesStayInsideTheirCleanupRectangles(unittest.TestCase):
    def test_ink_inside_passes_and_ink_outside_stops(self):
        import layout
        sx, sy, sw, sh = (int(v) for v in layout.SPIRAL_CLEANUP)
        ax, ay, aw, ah = (int(v) for v in layout.ASTERISK_CLEANUP)
        # (pixel the doodles change, whether the editor's cleanup covers it)
        cases = [((sx, sy), True), ((sx + sw - 1, sy + sh - 1), True), ((ax + aw - 1, ay), True),
                 ((sx + sw, sy), False), ((sx - 1, sy + 5), False), ((ax, ay + ah), False), ((700, 500), False)]
        clean = np.zeros((layout.H, layout.W, 3), np.uint8)
        for (x, y), covered in cases:
            with self.subTest(x=x, y=y):
                full = clean.copy()
                full[y, x, 2] = 40
                if covered:
                    doodles.check_cleanup(full, clean)
                else:
                    with self.assertRaises(SystemExit):
                        doodles.check_cleanup(full, clean)


if __name__ == "__main__":
    unittest.main()

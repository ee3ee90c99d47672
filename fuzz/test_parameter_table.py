#!/usr/bin/python3
"""Checks that the corpus generator reads the parameters of ParameterTable.h, that the kept corpus is
what it writes from them, and that a header whose shape it does not know stops it with a clear
message instead of being half read.

    /usr/bin/python3 fuzz/test_parameter_table.py
"""

import os
import re
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import parameter_table  # noqa: E402
from parameter_table import TableError  # noqa: E402

with open(parameter_table.HEADER, encoding="utf-8") as _f:
    HEADER_TEXT = _f.read()


class ReadsTheHeader(unittest.TestCase):
    def test_every_row_is_read(self):
        code = re.sub(r"//[^\n]*", "", HEADER_TEXT)
        rows = parameter_table.read()
        self.assertEqual(len(rows), len(re.findall(r"\((Param::\w+)", code)))
        self.assertEqual(len({p.id for p in rows}), len(rows))

    def test_values_and_kinds(self):
        rows = parameter_table.read(text="""
            #pragma once
            #include "ParameterDescriptor.h"
            namespace ombrelo
            {
            enum class Param : int { gain, hold, shape, old, };
            inline constexpr const char* shapes[] = {"Sine", "Square"};
            inline constexpr ParameterDescriptor parameterTable[] = {
                continuous (Param::gain, "gain", "Gain", -60.0f, 6.f, 0.01f, 1.0f, -.5f, "dB"),
                toggle (Param::hold, "hold", "Hold"), /* a block
                comment */ choice (Param::shape, "shape", "Shape", shapes, 1),
                legacy (toggle (Param::old, "old", "Old")), // the last row may keep its comma
            };
            } // namespace ombrelo
        """)
        self.assertEqual([p.id for p in rows], ["gain", "hold", "shape", "old"])
        self.assertEqual(rows[0][3:10], (-60.0, 6.0, 0.01, 1.0, -0.5, "dB", ()))
        self.assertEqual((rows[1].kind, rows[1].default, rows[1].legacy), ("toggle", 0.0, False))
        self.assertEqual((rows[2].choices, rows[2].default, rows[2].maximum), (("Sine", "Square"), 1.0, 1.0))
        self.assertTrue(rows[3].legacy)

    def test_layout_changes_do_not_matter(self):
        squeezed = re.sub(r"\s+", " ", re.sub(r"//[^\n]*", "", HEADER_TEXT))
        squeezed = squeezed.replace("#pragma once ", "#pragma once\n").replace('.h" ', '.h"\n')
        self.assertEqual(parameter_table.read(text=squeezed), parameter_table.read())

    def test_the_kept_corpus_is_what_the_generator_writes(self):
        import make_corpus
        for folder, files in (("state", make_corpus.states), ("preset", make_corpus.presets)):
            for name, data in files.items():
                with self.subTest(folder=folder, name=name):
                    with open(os.path.join(HERE, "corpus", folder, name), "rb") as f:
                        self.assertEqual(f.read(), data, "run fuzz/make_corpus.py after changing the table")


class RefusesAnUnknownShape(unittest.TestCase):
    # (what changed, text in the header, its replacement, part of the message)
    CASES = [
        ("float without f", '"time", "Time", 50.0f,', '"time", "Time", 50.0,', "a float needs"),
        ("int for a float", '"time", "Time", 50.0f,', '"time", "Time", 50,', "a float needs"),
        ("value missing", '0.35f, 500.0f, "ms"', '0.35f, "ms"', "a float needs"),
        ("row out of order", '(Param::feedback, "feedback"', '(Param::fade, "feedback"', "not the Param of its"),
        ("id unlike its Param", '(Param::mix, "mix"', '(Param::mix, "wet"', "has the id 'wet'"),
        ("row missing", 'toggle (Param::dotted, "dotted", "Dotted"),', "", "not the Param of its position"),
        ("unknown maker", "toggle (Param::freeze", "boolean (Param::freeze", "a row is continuous"),
        ("unknown names", "divisionNames, 2)", "divisions, 2)", "unknown list of names divisions"),
        ("default outside the names", "divisionNames, 2)", "divisionNames, 6)", "default 6 outside the 6 names"),
        ("escaped text", '"Oct Up"', '"Oct\\tUp"', "expected a string"),
        ("expression", "100.0f, 0.01f, 1.0f, 35.0f", "100.0f, 0.01f, 1.0f, 30.0f + 5.0f", "expected ','"),
        ("macro", '#include "ParameterDescriptor.h"', "#define STEP 0.01f", "unexpected preprocessor line"),
        ("another table", "inline constexpr const char* octaveModeNames[]", "inline constexpr int octaveModeNames[]",
         "expected 'ParameterDescriptor'"),
        ("text after the namespace", "} // namespace ombrelo", "} // namespace ombrelo\nint stray;",
         "text after the namespace"),
        ("cut short", "} // namespace ombrelo", "", "header ends early"),
    ]

    def test_each_change_stops_the_reader(self):
        for what, old, new, message in self.CASES:
            with self.subTest(what):
                self.assertIn(old, HEADER_TEXT, "the case no longer applies to the header")
                with self.assertRaises(TableError) as caught:
                    parameter_table.read(text=HEADER_TEXT.replace(old, new, 1))
                self.assertIn(message, str(caught.exception))
                self.assertRegex(str(caught.exception), r"ParameterTable\.h:\d+: ")

    def test_a_param_without_its_row_is_named(self):
        text = HEADER_TEXT.replace("    output\n", "    output,\n    width\n", 1)
        self.assertNotEqual(text, HEADER_TEXT)
        with self.assertRaises(TableError) as caught:
            parameter_table.read(text=text)
        self.assertIn("17 rows for the 18 values of Param", str(caught.exception))


if __name__ == "__main__":
    unittest.main()

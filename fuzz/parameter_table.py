"""Reads the parameters from source/processor/ParameterTable.h, the one place they are written.

The header is plain constexpr data inside `namespace ombrelo`, and this reader takes only that:

    enum class Param : int { time, feedback, ... };                   the parameters' positions
    inline constexpr const char* names[] = {"a", "b"};                 the names of a choice
    inline constexpr ParameterDescriptor parameterTable[] = { row, ... };

where a row is one of

    continuous (Param::x, "x", "Name", min, max, step, skew, default, "unit")    float literals with f
    toggle (Param::x, "x", "Name")
    choice (Param::x, "x", "Name", names, defaultIndex)
    legacy (any of the three)

Comments, #pragma once and #include lines are skipped. Anything else, a row whose Param is not the
one of its position or not spelled as its id, a choice naming an unknown list or a default outside
it stops the reader with the line it could not take, so a change to the header's shape cannot
pass unnoticed.
"""

import os
import re
import sys
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from header_tables import TableError, TokenWalker, strip, tokens  # noqa: E402,F401

HEADER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "source", "processor",
                                       "ParameterTable.h"))

Parameter = namedtuple("Parameter", "id name kind minimum maximum step skew default label choices legacy")


_TOKEN = re.compile(r"""
      (?P<space>\s+)
    | (?P<float>[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?f)
    | (?P<int>[-+]?\d+)
    | (?P<string>"[^"\\\n]*")
    | (?P<name>[A-Za-z_][A-Za-z_0-9]*(?:::[A-Za-z_][A-Za-z_0-9]*)*)
    | (?P<punct>[{}()\[\],;:=*])
    | (?P<other>.)
""", re.VERBOSE | re.S)


class _Parser(TokenWalker):
    def __init__(self, toks, path):
        super().__init__(toks, path)
        self.order = None
        self.choices = {}
        self.rows = None

    def list_of(self, item, close="}"):
        """Items separated by commas up to `close`; the last may keep its comma."""
        items = []
        while self.peek() != close:
            items.append(item())
            if self.peek() != close:
                self.take(",")
        self.take(close)
        return items

    def parse(self):
        self.take("namespace")
        self.take("ombrelo")
        self.take("{")
        while self.peek() != "}":
            if self.peek() is None:
                self.fail("header ends early")
            if self.peek() == "enum":
                self.enum()
            elif self.peek() == "inline":
                self.constant()
            else:
                self.fail("expected the Param enum or an inline constexpr table, found %r" % self.peek())
        self.take("}")
        if self.i != len(self.t):
            self.fail("text after the namespace")
        if self.rows is None:
            self.fail("no parameterTable")
        if len(self.rows) != len(self.order):
            self.fail("%d rows for the %d values of Param" % (len(self.rows), len(self.order)))
        return self.rows

    def enum(self):
        if self.order is not None:
            self.fail("Param declared twice")
        for word in ("enum", "class", "Param", ":", "int", "{"):
            self.take(word)
        self.order = self.list_of(lambda: self.take(kind="name"))
        self.take(";")
        if len(set(self.order)) != len(self.order):
            self.fail("a value of Param appears twice")

    def constant(self):
        self.take("inline")
        self.take("constexpr")
        if self.peek() == "const":
            self.take("const")
            self.take("char")
            self.take("*")
            name = self.take(kind="name")
            if name in self.choices:
                self.fail("%s defined twice" % name)
            self.take("[")
            self.take("]")
            self.take("=")
            self.take("{")
            self.choices[name] = tuple(s[1:-1] for s in self.list_of(lambda: self.take(kind="string")))
            if not self.choices[name]:
                self.fail("%s has no names" % name)
        else:
            self.take("ParameterDescriptor")
            self.take("parameterTable")
            if self.rows is not None:
                self.fail("parameterTable defined twice")
            if self.order is None:
                self.fail("parameterTable before the Param enum")
            self.take("[")
            self.take("]")
            self.take("=")
            self.take("{")
            self.rows = []
            self.list_of(lambda: self.rows.append(self.row()))
        self.take(";")

    def row(self):
        if self.peek() == "legacy":
            self.take("legacy")
            self.take("(")
            p = self.descriptor()._replace(legacy=True)
            self.take(")")
            return p
        return self.descriptor()

    def descriptor(self):
        maker = self.take(kind="name")
        if maker not in ("continuous", "toggle", "choice"):
            self.fail("a row is continuous, toggle, choice or legacy, found %r" % maker)
        self.take("(")
        position = len(self.rows)
        enumerator = self.take(kind="name")
        if position >= len(self.order) or enumerator != "Param::" + self.order[position]:
            self.fail("row %d names %s, not the Param of its position" % (position, enumerator))
        self.take(",")
        pid = self.string()
        if pid != self.order[position]:
            self.fail("row %d has the id %r but the Param %s" % (position, pid, enumerator))
        self.take(",")
        name = self.string()
        if maker == "continuous":
            values = []
            for _ in range(5):
                self.take(",")
                values.append(self.float())
            self.take(",")
            label = self.string()
            self.take(")")
            return Parameter(pid, name, maker, *values, label, (), False)
        if maker == "toggle":
            self.take(")")
            return Parameter(pid, name, maker, 0.0, 1.0, 1.0, 1.0, 0.0, "", (), False)
        self.take(",")
        list_name = self.take(kind="name")
        if list_name not in self.choices:
            self.fail("unknown list of names %s" % list_name)
        names = self.choices[list_name]
        self.take(",")
        index = int(self.take(kind="int"))
        if not 0 <= index < len(names):
            self.fail("default %d outside the %d names of %s" % (index, len(names), list_name))
        self.take(")")
        return Parameter(pid, name, maker, 0.0, float(len(names) - 1), 1.0, 1.0, float(index), "", names, False)

    def string(self):
        return self.take(kind="string")[1:-1]

    def float(self):
        if self.i < len(self.t) and self.t[self.i][0] != "float":
            self.fail("a float needs a literal like 1.0f, found %r" % self.t[self.i][1])
        return float(self.take()[:-1])


def read(path=HEADER, text=None):
    """The parameters in the order hosts list them."""
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    return _Parser(tokens(strip(text, path), _TOKEN), path).parse()

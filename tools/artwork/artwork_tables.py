"""Reads the artwork positions from source/editor/ArtworkTables.h, the one place they are written.

The header is plain constexpr data inside `namespace ombrelo`, and this reader takes only that:

    struct Name { int a, b; float c; };                    plain structs of int and float fields
    constexpr int name = 3;                                 int, float and std::uint32_t scalars
    constexpr Name name{1, 2, 3.0f};                        one struct value
    constexpr std::array<Name, 2> name{{ {..}, {..}, }};    arrays of structs or of scalars

Comments, #pragma once and #include lines are skipped. Anything else, a size that does not match
its array, a field count that does not match its struct, or a literal of the wrong kind (a float
field needs a float literal with its f suffix, an int field a plain integer) stops the reader with
the line it could not take, so a change to the header's shape cannot pass unnoticed.
"""

import os
import re
import sys
from collections import namedtuple

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from header_tables import TableError, TokenWalker, strip, tokens  # noqa: E402,F401

HEADER = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "source",
                                       "editor", "ArtworkTables.h"))

SCALARS = ("int", "float", "std::uint32_t")


_TOKEN = re.compile(r"""
      (?P<space>\s+)
    | (?P<float>[-+]?(?:\d+\.\d*|\.\d+|\d+)(?:[eE][-+]?\d+)?f)
    | (?P<double>[-+]?(?:\d+\.\d*|\.\d+)(?:[eE][-+]?\d+)?)
    | (?P<hex>0[xX][0-9a-fA-F]+[uU]?)
    | (?P<int>[-+]?\d+[uU]?)
    | (?P<name>[A-Za-z_][A-Za-z_0-9]*(?:::[A-Za-z_][A-Za-z_0-9]*)*)
    | (?P<punct>[{}<>,;=])
    | (?P<other>.)
""", re.VERBOSE | re.S)


class _Parser(TokenWalker):
    def __init__(self, toks, path):
        super().__init__(toks, path)
        self.structs = {}
        self.values = {}

    def parse(self):
        self.take("namespace")
        self.take("ombrelo")
        self.take("{")
        while self.peek() != "}":
            if self.peek() is None:
                self.fail("header ends early")
            if self.peek() == "struct":
                self.struct()
            elif self.peek() == "constexpr":
                self.constant()
            else:
                self.fail("expected a struct or a constexpr value, found %r" % self.peek())
        self.take("}")
        if self.i != len(self.t):
            self.fail("text after the namespace")
        return self.values

    def struct(self):
        self.take("struct")
        name = self.take(kind="name")
        if name in self.structs:
            self.fail("struct %s declared twice" % name)
        self.take("{")
        fields = []
        while self.peek() != "}":
            ftype = self.take(kind="name")
            if ftype not in ("int", "float"):
                self.fail("field type %s in struct %s is neither int nor float" % (ftype, name))
            while True:
                fields.append((self.take(kind="name"), ftype))
                if self.peek() == ";":
                    break
                self.take(",")
            self.take(";")
        self.take("}")
        self.take(";")
        if not fields:
            self.fail("struct %s has no fields" % name)
        self.structs[name] = (namedtuple(name, [f for f, _ in fields]), [t for _, t in fields])

    def constant(self):
        self.take("constexpr")
        if self.peek() == "std::array":
            self.take("std::array")
            self.take("<")
            etype = self.element_type()
            self.take(",")
            size = int(self.take(kind="int"))
            self.take(">")
            name = self.new_name()
            self.take("{")
            self.take("{")
            items = []
            while self.peek() != "}":
                items.append(self.value(etype))
                if self.peek() != "}":
                    self.take(",")
            self.take("}")
            self.take("}")
            if len(items) != size:
                self.fail("%s holds %d entries, its type says %d" % (name, len(items), size))
            value = tuple(items)
        else:
            etype = self.element_type()
            name = self.new_name()
            if etype in SCALARS:
                self.take("=")
                value = self.scalar(etype)
            else:
                value = self.value(etype)
        self.take(";")
        self.values[name] = value

    def element_type(self):
        t = self.take(kind="name")
        if t not in SCALARS and t not in self.structs:
            self.fail("unknown type %s" % t)
        return t

    def new_name(self):
        name = self.take(kind="name")
        if name in self.values:
            self.fail("%s defined twice" % name)
        return name

    def value(self, etype):
        if etype in SCALARS:
            return self.scalar(etype)
        cls, ftypes = self.structs[etype]
        self.take("{")
        vals = []
        while self.peek() != "}":
            if len(vals) == len(ftypes):
                self.fail("more values than %s has fields" % etype)
            vals.append(self.scalar(ftypes[len(vals)]))
            if self.peek() != "}":
                self.take(",")
        self.take("}")
        if len(vals) != len(ftypes):
            self.fail("%d values for the %d fields of %s" % (len(vals), len(ftypes), etype))
        return cls(*vals)

    def scalar(self, stype):
        if self.i >= len(self.t):
            self.fail("header ends early")
        kind, text, _ = self.t[self.i]
        if stype == "float":
            if kind != "float":
                self.fail("a float needs a literal like 1.0f, found %r" % text)
            self.i += 1
            return float(text[:-1])
        if stype == "std::uint32_t":
            if kind != "hex" or not text.lower().endswith("u"):
                self.fail("a colour needs a literal like 0xFF123456u, found %r" % text)
            self.i += 1
            return int(text[:-1], 16)
        if kind != "int" or text.lower().endswith("u"):
            self.fail("an int needs a plain integer literal, found %r" % text)
        self.i += 1
        return int(text)


def read(path=HEADER, text=None):
    """Every table of the header as {name: value}: struct values are named tuples, arrays are tuples."""
    if text is None:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    return _Parser(tokens(strip(text, path), _TOKEN), path).parse()


def require(tables, name, length=None, kind=None):
    """One table, or a clear stop if the header lost it or it changed size or type."""
    if name not in tables:
        raise TableError("%s: no table %s" % (HEADER, name))
    v = tables[name]
    is_array = type(v) is tuple  # struct values are named tuples, arrays plain tuples
    if length is not None and (not is_array or len(v) != length):
        raise TableError("%s: %s should be an array of %d" % (HEADER, name, length))
    if kind is not None and any(type(x).__name__ != kind for x in (v if is_array else (v,))):
        raise TableError("%s: %s should hold %s" % (HEADER, name, kind))
    return v

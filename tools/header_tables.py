"""The common part of the project's readers of constexpr tables in C++ headers.

A reader strips comments and the #pragma once / #include lines, cuts the rest into tokens with a
pattern of its own, and walks them with `TokenWalker`. Anything it does not expect stops it with
`TableError`, naming the header and the line, so a change to a header's shape cannot pass
unnoticed. Used by tools/artwork/artwork_tables.py and fuzz/parameter_table.py.
"""

import re


class TableError(Exception):
    """The header is not in the shape its reader takes."""


def strip(text, path):
    """The header without comments and preprocessor lines; newlines are kept for line numbers."""
    out = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    out = re.sub(r"//[^\n]*", "", out)
    lines = []
    for number, line in enumerate(out.split("\n"), 1):
        s = line.strip()
        if s == "#pragma once" or re.fullmatch(r'#include\s*[<"][^>"]+[>"]', s):
            line = ""
        elif s.startswith("#"):
            raise TableError("%s:%d: unexpected preprocessor line %r" % (path, number, s))
        lines.append(line)
    return "\n".join(lines)


def tokens(text, pattern):
    """(kind, text, line) for each token; `pattern` names its groups by kind, "space" is dropped."""
    pos, line = 0, 1
    toks = []
    while pos < len(text):
        m = pattern.match(text, pos)
        kind = m.lastgroup
        if kind != "space":
            toks.append((kind, m.group(0), line))
        line += m.group(0).count("\n")
        pos = m.end()
    return toks


class TokenWalker:
    """Steps through the tokens; every refusal names the line it stands on."""

    def __init__(self, toks, path):
        self.t, self.i, self.path = toks, 0, path

    def fail(self, what):
        line = self.t[self.i][2] if self.i < len(self.t) else (self.t[-1][2] if self.t else 0)
        raise TableError("%s:%d: %s" % (self.path, line, what))

    def peek(self):
        return self.t[self.i][1] if self.i < len(self.t) else None

    def take(self, expected=None, kind=None):
        if self.i >= len(self.t):
            self.fail("header ends early")
        tk, text, _ = self.t[self.i]
        if expected is not None and text != expected:
            self.fail("expected %r, found %r" % (expected, text))
        if kind is not None and tk != kind:
            self.fail("expected a %s, found %r" % (kind, text))
        self.i += 1
        return text

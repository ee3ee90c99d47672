#!/usr/bin/env python3
"""Writes the seed corpus: host state blocks under corpus/state, preset file contents under
corpus/preset. Files named valid-* are meant to be accepted by their own entry point; broken-*
must change nothing."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import parameter_table  # noqa: E402

# every parameter at its default, in the byte order of the IDs as fresh states list them
DEFAULTS = sorted((p.id, repr(p.default)) for p in parameter_table.read())


def document(entries, root_attributes="", root="PARAMETERS", param="PARAM"):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<%s%s>" % (root, root_attributes)]
    lines += ['  <%s id="%s" value="%s"/>' % (param, i, v) for i, v in entries]
    lines += ["</%s>" % root, ""]
    return "\r\n".join(lines).encode("utf-8")


def block(text, declared=None, closing_zero=True, magic=b"VC2!"):
    n = len(text) if declared is None else declared
    return magic + struct.pack("<i", n) + text + (b"\0" if closing_zero else b"")


def write(folder, name, data):
    path = os.path.join(here, "corpus", folder, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


selected = ' ombreloSelectedPresetKind="factory" ombreloSelectedPresetName="Dotted Eighth"'
legacy = [("octaveMode", "1.0"), ("octaveBlend", "50.0"), ("time", "640.0")]
fresh = document(DEFAULTS)
recursive_entities = b'<!DOCTYPE PARAMETERS [<!ENTITY a "??a;&">]><PARAMETERS><PARAM id="time" value="&a;"/></PARAMETERS>'
dev_zero_entity = (b'<?xml version="1.0"?><!DOCTYPE PARAMETERS [<!ENTITY z SYSTEM "/dev/zero">]>'
                   b'<PARAMETERS><PARAM id="time" value="&z;"/></PARAMETERS>')
deep = b"<PARAMETERS>" + b"<a>" * 3000
pi_loop = b'<?xml version="1.0"?><PARAMETERS><PARAM id="time" value="600.0"/><?x?>a</PARAMETERS>'

long_number = [("mix", "11." + "1" * 3000), ("time", "640.0")]
junk_root = "".join(' junk%d="%d"' % (i, i) for i in range(50))
junk_document = (b'<PARAMETERS' + junk_root.encode() + b'><PARAM id="time" value="100.0"/>'
                 b'<PARAM id="colour" value="3.0"/><PARAM id="mix" value="20.0" note="x"><inner/></PARAM>'
                 b'<PARAM id="time" value="700.0"/></PARAMETERS>')
too_many_attributes = document([("time", "600.0")], ' note="%s"' % ("=" * 4097))
# the framework turns a "base64:NAME" attribute into binary data of the size its text begins with
binary_attribute = (b'<PARAMETERS base64:note="-1.AAAAAAAA"><PARAM id="time" value="640.0" base64:value="4000000000.A"/>'
                    b'</PARAMETERS>')
# the forms the wrappers carry a block in: a VST3 chunk ends in the wrapper's trailer (its bypass
# tree, the tree's size, the word), which the block's own length leaves unread; the text form of
# LV2 and the Standalone is the wrappers' to decode, and as a block it is refused
wrapper_tree = b"JUCEPrivateData\0\x01\x01Bypass\0\x01\x01\x03\x00"
vst3_chunk = block(fresh) + b"\0" * 8 + wrapper_tree + struct.pack("<Q", len(wrapper_tree)) + b"JUCEPrivateData"


def text_form(data):
    table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return ("%d." % len(data) + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))).encode()


too_many_references = document([("time", "600.0")], ' note="%s"' % ("&amp;" * 1025))

states = {
    "valid-fresh.bin": block(fresh),
    "valid-selected.bin": block(document(DEFAULTS, selected)),
    "valid-legacy-octave.bin": block(document(legacy)),
    "valid-lower-case.bin": block(document([("time", "777.0")], root="parameters", param="param")),
    "valid-length-past-end.bin": block(document([("time", "900.0")]), declared=1 << 20, closing_zero=False),
    "valid-not-finite.bin": block(document([("time", "nan"), ("feedback", "inf"), ("mix", "-1e999")])),
    "broken-short.bin": b"VC2!",
    "broken-eight-bytes.bin": b"VC2!\x05\0\0\0",
    "broken-magic.bin": block(fresh, magic=b"VC3!"),
    "broken-zero-length.bin": block(fresh, declared=0),
    "broken-negative-length.bin": block(fresh, declared=-1),
    "broken-not-xml.bin": block(b"time=900 mix=10"),
    "broken-other-root.bin": block(b'<STATE><PARAM id="time" value="900.0"/></STATE>'),
    "broken-cut-document.bin": block(fresh, declared=len(fresh) - 30),
    "broken-recursive-entities.bin": block(recursive_entities),
    "broken-deep-nesting.bin": block(deep),
    "broken-empty.bin": b"",
    "broken-cut-utf8-tail.bin": block(document([("time", "333.0")]) + b"\xf0", closing_zero=False),
    "broken-instruction-in-element.bin": block(pi_loop),
    "valid-long-exponent.bin": block(document([("mix", "-2e777777777777777777777"), ("time", "1e-99999999999")])),
    "broken-close-cut-short.bin": block(b'<PARAMETERS><PARAM id="time" value="650"/></'),
    "broken-attribute-twice.bin": block(b'<PARAMETERS><PARAM id="feedback" value="20.0" value="0.0"/></PARAMETERS>'),
    "valid-long-number.bin": block(document(long_number)),
    "valid-junk-dropped.bin": block(junk_document),
    "broken-too-many-attributes.bin": block(too_many_attributes),
    "broken-too-many-references.bin": block(too_many_references),
    "valid-binary-attribute.bin": block(binary_attribute),
    "valid-vst3-trailer.bin": vst3_chunk,
    "broken-text-form.bin": text_form(block(fresh)),
}

presets = {
    "valid-preset.ombrelopreset": fresh,
    "valid-legacy-octave.ombrelopreset": document(legacy),
    "valid-lower-case.ombrelopreset": document([("time", "777.0")], root="parameters"),
    "valid-byte-order-mark.ombrelopreset": b"\xef\xbb\xbf" + document([("time", "444.0")]),
    "valid-carries-selection.ombrelopreset": document([("time", "555.0")], selected),
    "valid-not-finite.ombrelopreset": document([("time", "nan"), ("output", "inf")]),
    "valid-cut-utf8-tail.ombrelopreset": document([("time", "333.0")]) + b"\xf0",
    "broken-empty.ombrelopreset": b"",
    "broken-instruction-in-element.ombrelopreset": pi_loop,
    "broken-comment-left-open.ombrelopreset": b'<PARAMETERS><PARAM id="time" value="650"/><!-- ',
    "broken-not-xml.ombrelopreset": b"time = 650",
    "broken-other-root.ombrelopreset": b'<STATE><PARAM id="time" value="900.0"/></STATE>',
    "broken-dev-zero-entity.ombrelopreset": dev_zero_entity,
    "broken-dev-zero-dtd.ombrelopreset": b'<!DOCTYPE PARAMETERS SYSTEM "/dev/zero"><PARAMETERS/>',
    "broken-recursive-entities.ombrelopreset": recursive_entities,
    "broken-deep-nesting.ombrelopreset": deep,
    "broken-unterminated.ombrelopreset": fresh[: len(fresh) // 2],
    "valid-long-number.ombrelopreset": document(long_number),
    "valid-junk-dropped.ombrelopreset": junk_document,
    "broken-too-many-attributes.ombrelopreset": too_many_attributes,
    "broken-too-many-references.ombrelopreset": too_many_references,
    "valid-binary-attribute.ombrelopreset": binary_attribute,
}

if __name__ == "__main__":
    for name, data in states.items():
        write("state", name, data)
    for name, data in presets.items():
        write("preset", name, data)

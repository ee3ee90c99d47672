#!/usr/bin/python3
"""Reads Ombrelo's state block out of what a host saved, and prints its values.

  hoststate.py ardour SESSION_DIR [SNAPSHOT]   the Ombrelo instance of an Ardour session (LV2 or VST3)

Prints `id=value` per parameter and `selectedPresetKind=...`, `selectedPresetName=...` when the
state names a preset. Exit 1 when no Ombrelo state is found.
"""
import base64
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

JUCE_B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    """JUCE's MemoryBlock::toBase64Encoding: "<size>." then 6 bits per character, lowest bits first."""
    size, _, chars = text.partition(".")
    size = int(size)
    value = 0
    for i, c in enumerate(chars):
        value |= JUCE_B64.index(c) << (6 * i)
    return value.to_bytes((len(chars) * 6 + 7) // 8, "little")[:size]


def parameters_from_block(data):
    """The XML document inside a state block ("VC2!", length, XML, zero byte), found anywhere in data."""
    at = data.find(b"VC2!")
    if at < 0:
        return None
    n = int.from_bytes(data[at + 4:at + 8], "little")
    root = ET.fromstring(data[at + 8:at + 8 + n].rstrip(b"\0").decode("utf-8"))
    values = {p.get("id"): p.get("value") for p in root.iter("PARAM")}
    for attribute, key in (("ombreloSelectedPresetKind", "selectedPresetKind"),
                           ("ombreloSelectedPresetName", "selectedPresetName")):
        if root.get(attribute) is not None:
            values[key] = root.get(attribute)
    return values


def ardour_state(session, snapshot=None):
    if snapshot is None:
        snapshot = os.path.basename(os.path.normpath(session))
    files = glob.glob(os.path.join(session, snapshot + ".ardour")) or glob.glob(os.path.join(session, "*.ardour"))
    tree = ET.parse(files[0])
    for proc in tree.iter("Processor"):
        if proc.get("name") != "Ombrelo":
            continue
        if proc.get("type") == "vst3":
            for node in proc.iter():
                if node.tag == "chunk" and node.text:
                    values = parameters_from_block(base64.b64decode(node.text.strip()))
                    if values:
                        return values
        if proc.get("type") == "lv2":
            lv2 = proc.find("lv2")
            state_dir = lv2.get("template-dir") or lv2.get("state-dir") if lv2 is not None else None
            candidates = []
            if state_dir:
                candidates += glob.glob(os.path.join(session, "plugins", "*", state_dir, "state.ttl"))
                candidates += glob.glob(os.path.join(session, "plugins", proc.get("id"), state_dir, "state.ttl"))
            candidates += sorted(glob.glob(os.path.join(session, "plugins", proc.get("id"), "*", "state.ttl")),
                                 key=os.path.getmtime, reverse=True)
            for ttl in candidates:
                m = re.search(r'ombrelo:StateString>\s*"([^"]+)"', open(ttl).read())
                if m:
                    return parameters_from_block(juce_base64_decode(m.group(1)))
    return None


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "ardour":
        print(__doc__)
        return 2
    values = ardour_state(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else None)
    if not values:
        print("no Ombrelo state found")
        return 1
    for k, v in values.items():
        print(f"{k}={v}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

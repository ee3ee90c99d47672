#!/usr/bin/python3
"""Reads Ombrelo's state block out of what a host saved, and prints its values.

  hoststate.py ardour SESSION_DIR [SNAPSHOT]   the Ombrelo instance of an Ardour session (LV2 or VST3)
  hoststate.py inject-lv2 SESSION_DIR STATE [KIND NAME]
                                               put a state block (ombrelo-render --save-state) into
                                               the saved LV2 state of the session's Ombrelo, naming
                                               the selected preset when KIND and NAME are given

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


def juce_base64_encode(data):
    value = int.from_bytes(data, "little")
    chars = "".join(JUCE_B64[(value >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
    return f"{len(data)}.{chars}"


def lv2_state_files(session):
    return sorted(glob.glob(os.path.join(session, "plugins", "*", "*", "state.ttl")), key=os.path.getmtime)


def with_selected_preset(block, kind, name):
    """The same state block with the selected-preset attributes on its root element."""
    n = int.from_bytes(block[4:8], "little")
    text = block[8:8 + n].decode("utf-8")
    name_xml = name.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")
    text = text.replace("<PARAMETERS>", f'<PARAMETERS ombreloSelectedPresetKind="{kind}" '
                                        f'ombreloSelectedPresetName="{name_xml}">', 1)
    data = text.encode("utf-8")
    return block[:4] + len(data).to_bytes(4, "little") + data + b"\0"


def inject_lv2(session, state_file, kind=None, name=None):
    block = open(state_file, "rb").read()
    if kind and name:
        block = with_selected_preset(block, kind, name)
    done = 0
    for ttl in lv2_state_files(session):
        text = open(ttl).read()
        new, n = re.subn(r'(ombrelo:StateString>\s*")[^"]+(")', lambda m: m.group(1) + juce_base64_encode(block) + m.group(2), text)
        if n:
            open(ttl, "w").write(new)
            done += n
    return done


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
    if len(sys.argv) in (4, 6) and sys.argv[1] == "inject-lv2":
        n = inject_lv2(*sys.argv[2:])
        print(f"injected into {n} state file(s)")
        return 0 if n else 1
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

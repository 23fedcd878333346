#!/usr/bin/env python3
"""Prints what the standalone program saved of the instrument when its window
closed, one "name=value" line each: the state tree's root properties, the
parameters as "param.<id>", and the saved sky's place as "sky.<key>".

    read_saved_state.py <home folder>

The program keeps the state in its settings file (Meridane.settings, below
the home folder) as the framework writes a memory block: the byte count, a
dot, and six bits per character, lowest bits first, from the alphabet below.
The block is the state blob: "VC2!", the text's length and the XML text."""
import json
import pathlib
import struct
import sys
import xml.etree.ElementTree as ET

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_block(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= ALPHABET.index(c) << (6 * i)
    return value.to_bytes((len(chars) * 6 + 7) // 8 + 1, "little")[: int(size)]


def main():
    files = sorted(pathlib.Path(sys.argv[1]).rglob("Meridane.settings"))
    if not files:
        sys.exit("no Meridane.settings below " + sys.argv[1])
    settings = ET.parse(files[0]).getroot()
    saved = [v.get("val") for v in settings.iter("VALUE") if v.get("name") == "filterState"]
    if not saved:
        sys.exit("the settings hold no state")
    blob = decode_block(saved[0])
    magic, length = struct.unpack_from("<4sI", blob)
    if magic != b"VC2!":
        sys.exit("the state is no state blob")
    state = ET.fromstring(blob[8 : 8 + length].rstrip(b"\0").decode("utf-8"))
    for key, value in sorted(state.attrib.items()):
        if key not in ("astroSnapshotJson", "seqPattern"):
            print(f"{key}={value}")
    for parameter in state.iter("PARAM"):
        print(f"param.{parameter.get('id')}={parameter.get('value')}")
    sky = json.loads(state.get("astroSnapshotJson") or "{}")
    for key in ("locationName", "latitude", "longitude"):
        print(f"sky.{key}={sky.get(key)}")


main()

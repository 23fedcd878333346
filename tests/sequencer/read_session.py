#!/usr/bin/env python3
"""Reads a saved loop session folder with tools of its own and prints what it
found as one JSON object: the description's key order and line ends, the
patch decoded from its text form, each loop WAV (python3-soundfile) and each
loop MIDI file (python3-mido)."""
import json
import os
import sys

import mido
import soundfile as sf

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_patch(text):
    """The memory-block text form: the byte count, ".", then six bits a
    character, the lowest bit first, bit j of the blob being bit j % 8 of
    byte j // 8."""
    count, chars = text.split(".", 1)
    count = int(count)
    out = bytearray(count)
    bit = 0
    for c in chars:
        value = TABLE.index(c)
        for b in range(6):
            byte = (bit + b) // 8
            if byte < count and value & (1 << b):
                out[byte] |= 1 << ((bit + b) % 8)
        bit += 6
    return bytes(out)


def read_blob(blob):
    """The state blob: "VC2!", a 32-bit little-endian length, the XML text
    of that length and a zero byte."""
    magic = blob[:4].decode("latin-1")
    length = int.from_bytes(blob[4:8], "little")
    xml = blob[8:8 + length].decode("utf-8")
    if xml.startswith("<?xml"):
        xml = xml[xml.index("?>") + 2:].lstrip()
    return {
        "magic": magic,
        "lengthMatches": length == len(blob) - 9,
        "endsInZero": len(blob) > 8 and blob[-1] == 0,
        "root": xml.split(" ", 1)[0] if xml.startswith("<") else "",
    }


def read_wav(path):
    data, rate = sf.read(path, dtype="float64", always_2d=True)
    info = sf.info(path)
    n = len(data)
    picks = sorted(set([i * n // 64 for i in range(64)] + ([n - 1] if n else [])))
    return {
        "subtype": info.subtype,
        "channels": info.channels,
        "rate": rate,
        "frames": n,
        "at": picks,
        "left": [data[i, 0] for i in picks],
        "right": [data[i, 1] for i in picks] if info.channels > 1 else [],
    }


def read_midi(path):
    midi = mido.MidiFile(path)
    events = []
    tempo = None
    for track in midi.tracks:
        tick = 0
        for message in track:
            tick += message.time
            if message.type == "set_tempo":
                tempo = message.tempo
            elif message.type in ("note_on", "note_off"):
                events.append([message.type, message.channel, message.note, message.velocity, tick])
    return {"ticksPerBeat": midi.ticks_per_beat, "tempo": tempo, "type": midi.type, "events": events}


def main(folder):
    raw = open(os.path.join(folder, "session.json"), "rb").read()
    text = raw.decode("utf-8")
    root = json.loads(text, object_pairs_hook=lambda pairs: {"__keys": [k for k, _ in pairs], **dict(pairs)})
    summary = {
        "keys": root["__keys"],
        "crlf": raw.count(b"\n") > 0 and raw.count(b"\n") == raw.count(b"\r\n"),
        "format": root["format"],
        "name": root["name"],
        "includeEnvironment": root["includeEnvironment"],
        "freeze": [root["freezeDrums"], root["freezeSynth"], root["freezeWorld"]],
        "patch": read_blob(decode_patch(root["patch"])),
        "clips": [],
    }
    for clip in root["clips"]:
        keys = clip.pop("__keys")
        n = clip["slot"] + 1
        entry = dict(clip)
        entry["keys"] = keys
        entry["wav"] = read_wav(os.path.join(folder, "loop-%d.wav" % n))
        entry["midi"] = read_midi(os.path.join(folder, "loop-%d.mid" % n))
        summary["clips"].append(entry)
    print(json.dumps(summary))


if __name__ == "__main__":
    main(sys.argv[1])

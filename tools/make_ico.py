#!/usr/bin/env python3
"""Packs the program's icon pictures (the PNGs rendered from its drawings) into
one Windows .ico, each size as a PNG entry.

Run from the repository root:
    python3 tools/make_ico.py packaging/icons/quorvant.ico packaging/icons/quorvant-{16,32,48,128,256}.png
"""
import struct
import sys


def size_of(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        raise SystemExit("not a PNG")
    return struct.unpack(">II", png[16:24])


def main():
    out, pictures = sys.argv[1], [open(p, "rb").read() for p in sys.argv[2:]]
    pictures.sort(key=lambda p: size_of(p)[0])
    head = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    entries = b""
    for p in pictures:
        w, h = size_of(p)
        # A size of 256 is written as 0.
        entries += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, 32, len(p), offset)
        offset += len(p)
    with open(out, "wb") as f:
        f.write(head + entries + b"".join(pictures))


main()

#!/usr/bin/env python3
"""Lists the resources of a Windows program: one line per resource,
"TYPE NAME LANGUAGE SIZE", numbers in hex; with a type and name given, writes
that resource's bytes to standard output instead.

    pe_resources.py PROGRAM.exe [TYPE NAME]
"""
import struct
import sys


def resources(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("not a Windows program")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional = struct.unpack_from("<H", data, pe + 20)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20B else 96)
    rsrc_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = pe + 24 + optional
    for i in range(sections):
        _, _, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if rva <= rsrc_rva < rva + raw_size:
            base, delta = raw + (rsrc_rva - rva), raw - rva
            break
    else:
        return

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            yield ident & 0x7FFFFFFF if not ident & 0x80000000 else -1, target

    for rtype, t in entries(0):
        for name, n in entries(t & 0x7FFFFFFF):
            for lang, leaf in entries(n & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                yield rtype, name, lang, data[rva + delta:rva + delta + size]


def main():
    data = open(sys.argv[1], "rb").read()
    want = tuple(int(a, 0) for a in sys.argv[2:4])
    for rtype, name, lang, body in resources(data):
        if not want:
            print(f"{rtype:x} {name:x} {lang:x} {len(body):x}")
        elif (rtype, name) == want:
            sys.stdout.buffer.write(body)
            return


main()

#!/usr/bin/env python3
"""Crafted modules that claim much memory from few bytes, for measuring what
zkplay holds (bench/memory/measure.sh). Each is a valid file of its format.

    craft.py DIR [--small]

--small writes versions of a few KB (fuzz seeds) instead of the full sizes.
"""
import os
import struct
import sys


def chunk(magic, name, header_size):
    return magic + b"\x20" + name.ljust(32, b"\0")[:32] + b"\x1a" + struct.pack("<HH", 0x0101, header_size)


def zkm(patterns, rows, tracks=32, note_each_row=False, positions=None, data=None):
    positions = positions if positions is not None else min(patterns, 65535)
    head = bytearray(98)
    struct.pack_into("<H", head, 52, 0)
    head[54] = tracks
    head[55] = 0
    struct.pack_into("<HH", head, 56, positions, patterns)
    head[60], head[61] = 6, 125
    struct.pack_into("<I", head, 94, positions * 2)
    out = bytearray(chunk(b"ZKMM", b"crafted", 98) + head)
    out += b"".join(struct.pack("<H", i % patterns) for i in range(positions))
    row = b"\x02\x30\x00" if note_each_row else b"\x00"
    data = data if data is not None else row * rows
    pat = chunk(b"ZKND", b"", 9) + struct.pack("<HBHI", 1, tracks, rows, len(data)) + data
    out += pat * patterns
    return bytes(out)


def jumping_rows(rows):
    """Every row breaks to the next position (row r+1 up to 99, then row 0),
    so a song-length pass changes pattern on every row; 32 notes a row."""
    out = bytearray()
    for r in range(rows):
        if r < 99:
            step = r + 1
            out += bytes([0x1A, 0x30, 13, (step // 10) * 16 + step % 10])
        else:
            out += bytes([0x0A, 0x30, 13])
        out += b"\x02\x30" * 31 + b"\x00"
    return bytes(out)


def xm(patterns, rows, channels=32, note=True):
    h = bytearray(336)
    h[0:17] = b"Extended Module: "
    h[17:37] = b"crafted".ljust(20, b"\0")
    h[37] = 0x1A
    struct.pack_into("<HIHHHHHHHH", h, 58, 0x0104, 276, min(patterns, 256), 0, channels, patterns, 0, 1, 6, 125)
    for i in range(min(patterns, 256)):
        h[80 + i] = i % 256
    data = b"\x81\x31" if note else b"\x80"
    pat = struct.pack("<IBHH", 9, 0, rows, len(data)) + data
    return bytes(h) + pat * patterns


def s3m(patterns):
    orders = bytes(range(min(patterns, 254))) + b"\xff"
    b = bytearray(96)
    b[0:7] = b"crafted"
    b[28], b[29] = 0x1A, 16
    struct.pack_into("<HHH", b, 32, len(orders), 0, patterns)
    struct.pack_into("<H", b, 42, 2)
    b[44:48] = b"SCRM"
    b[49], b[50] = 6, 125
    for c in range(32):
        b[64 + c] = c % 16
    b += orders
    ptrs = len(b)
    b += bytes(2 * patterns)
    while len(b) % 16:
        b.append(0)
    data = b"\x20\x40\x01" + b"\x00" * 64
    for p in range(patterns):
        struct.pack_into("<H", b, ptrs + 2 * p, len(b) // 16)
        b += struct.pack("<H", len(data) + 2) + data
        while len(b) % 16:
            b.append(0)
    return bytes(b)


def mod(channels=32):
    b = bytearray(1084)
    b[0:7] = b"crafted"
    b[950] = 128
    for i in range(128):
        b[952 + i] = 255 - (i % 2)  # the highest pattern number: 256 patterns
    b[1080:1084] = b"%02dCH" % channels if channels >= 10 else b"%dCHN" % channels
    return bytes(b) + bytes(256 * 64 * channels * 4 // 64)  # only the first patterns


def envelopes(instruments):
    h = bytearray(336)
    h[0:17] = b"Extended Module: "
    h[37] = 0x1A
    struct.pack_into("<HIHHHHHHHH", h, 58, 0x0104, 276, 1, 0, 2, 0, instruments, 1, 6, 125)
    out = bytes(h)
    for i in range(instruments):
        ins = bytearray(263 + 40)
        struct.pack_into("<I", ins, 0, 263)
        struct.pack_into("<HI", ins, 27, 1, 40)
        struct.pack_into("<HHHH", ins, 33 + 96, 0, 32, 65535, 0)
        struct.pack_into("<HHHH", ins, 33 + 144, 0, 32, 65535 - i, 0)
        ins[33 + 192] = ins[33 + 193] = 2
        ins[33 + 200] = ins[33 + 201] = 1
        out += bytes(ins)
    return out


def main():
    out = sys.argv[1]
    small = "--small" in sys.argv
    os.makedirs(out, exist_ok=True)
    files = {
        "empty-64-rows.zkm": zkm(40 if small else 65535, 64),
        "empty-999-rows.zkm": zkm(4 if small else 65535, 999),
        "positions-only.zkm": zkm(1, 1, positions=65535),
        "notes-999-rows.zkm": zkm(3 if small else 2000, 999, note_each_row=True),
        # The largest songs the editor makes: 1000 patterns of 999 rows of
        # 32 tracks, one note to a pattern, and a note in every cell.
        "sparse-999-rows.zkm": zkm(4 if small else 1000, 999, data=b"\x02\x30\x00" + b"\x00" * 998),
        "full-999-rows.zkm": zkm(2 if small else 1000, 999, data=(b"\x02\x30" * 32 + b"\x00") * 999),
        "jumps-999-rows.zkm": zkm(2 if small else 997, 999, data=jumping_rows(999)),
        "tall-patterns.xm": xm(20 if small else 59000, 1024),
        "empty-patterns.xm": xm(20 if small else 59000, 1024, note=False),
        "many-patterns.s3m": s3m(8 if small else 256),
        "long-envelopes.xm": envelopes(4 if small else 255),
        "many-patterns.mod": mod(),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()

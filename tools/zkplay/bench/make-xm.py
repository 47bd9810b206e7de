#!/usr/bin/env python3
"""Writes an XM for zkplay's benchmark: by default 10 tracks, 12 patterns of 64
rows with notes on every other cell, 8 looping 8-bit instruments (about 200 KB).
  make-xm.py OUT.xm [TRACKS [POSITIONS]]
POSITIONS plays the patterns in turn that many times over (a longer song)."""
import math
import struct
import sys

CHANNELS, PATTERNS, ROWS, INSTRUMENTS, SAMPLE_BYTES = 10, 12, 64, 8, 22000


def name(text, size):
    return text.encode("ascii")[:size].ljust(size, b"\0")


def pattern(p):
    data = bytearray()
    for row in range(ROWS):
        for ch in range(CHANNELS):
            if (row + ch) % 2 == 0:
                note = 37 + (p * 5 + row * 3 + ch * 7) % 48
                ins = 1 + (ch + p) % INSTRUMENTS
                vol = 0x10 + 32 + (row % 32)  # volume column: set volume
                fx, param = (0x0A, 0x01) if row % 8 == 4 else (0, 0)
                data += bytes([note, ins, vol, fx, param])
            else:
                data += bytes([0x80])  # packed: nothing on this track
    return struct.pack("<IBHH", 9, 0, ROWS, len(data)) + data


def instrument(i):
    header = struct.pack("<I", 263) + name("instrument %d" % (i + 1), 22) + bytes([0]) + struct.pack("<HI", 1, 40)
    header += bytes(96)  # every note plays sample 0
    header += bytes(48 + 48) + bytes([0, 0]) + bytes(6) + bytes([0, 0]) + bytes(4) + struct.pack("<HH", 256, 0)
    header = header.ljust(263, b"\0")
    period = 16 + 4 * i
    raw = [int(100 * math.sin(2 * math.pi * n / period) + 20 * math.sin(2 * math.pi * n / (period * 3.1)))
           for n in range(SAMPLE_BYTES)]
    delta, last = bytearray(), 0
    for v in raw:
        delta.append((v - last) & 0xFF)
        last = v
    sample = struct.pack("<IIIBbBBbB", SAMPLE_BYTES, 0, SAMPLE_BYTES, 48, 0, 1, 128, 0, 0) + name("sample %d" % (i + 1), 22)
    return header + sample + bytes(delta)


def main(path, channels=CHANNELS, positions=PATTERNS):
    global CHANNELS
    CHANNELS = channels
    orders = [p % PATTERNS for p in range(positions)]
    head = b"Extended Module: " + name("zkplay benchmark", 20) + b"\x1a" + name("make-xm.py", 20)
    head += struct.pack("<HIHHHHHHHH", 0x0104, 276, len(orders), 0, CHANNELS, PATTERNS, INSTRUMENTS, 1, 6, 125)
    head += bytes(orders).ljust(256, b"\0")
    body = b"".join(pattern(p) for p in range(PATTERNS)) + b"".join(instrument(i) for i in range(INSTRUMENTS))
    with open(path, "wb") as f:
        f.write(head + body)


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:4]))

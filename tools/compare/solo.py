"""Copies of a MOD, S3M or XM module that keep the events of some channels.

The other channels keep only what steers the whole song (speed, tempo,
jumps, breaks, pattern loops and delays, global volume), so a copy plays in
the song's own time. Used by compare-debian.py --channels to compare the
players channel by channel. Standard library only.
"""
import os
import struct

MOD_TAGS_4 = (b"M.K.", b"M!K!", b"M&K!", b"N.T.", b"FLT4", b"4CHN")
MOD_TAGS_8 = (b"FLT8", b"OKTA", b"OCTA", b"CD81")


def mod_layout(data):
    """(channels, offset of the order list, offset of the first pattern)."""
    tag = data[1080:1084]
    if tag in MOD_TAGS_4:
        return 4, 952, 1084
    if tag in MOD_TAGS_8:
        return 8, 952, 1084
    if tag[1:] == b"CHN" and tag[:1].isdigit():
        return int(tag[:1]), 952, 1084
    if tag[2:] in (b"CH", b"CN") and tag[:2].isdigit():
        return int(tag[:2]), 952, 1084
    return 4, 472, 600  # 15 samples, no tag


def mod_solo(data, keep):
    channels, orders_at, base = mod_layout(data)
    patterns = max(data[orders_at:orders_at + 128]) + 1
    out = bytearray(data)
    for cell in range(patterns * 64 * channels):
        if cell % channels in keep:
            continue
        at = base + cell * 4
        if at + 4 > len(out):
            break
        command, parameter = out[at + 2] & 15, out[at + 3]
        steers = command in (0xB, 0xD, 0xF) or (command == 0xE and parameter >> 4 in (6, 14))
        out[at:at + 4] = bytes([0, 0, command, parameter]) if steers else bytes(4)
    return out


def s3m_channels(data):
    return sum(1 for c in data[0x40:0x60] if c < 16)


def s3m_solo(data, keep):
    orders, instruments, patterns = struct.unpack_from("<HHH", data, 0x20)
    enabled = [c for c in range(32) if data[0x40 + c] < 16]
    kept = {enabled[k] for k in keep if k < len(enabled)}
    pointers = 0x60 + orders + instruments * 2
    out = bytearray(data)
    for p in range(patterns):
        at = struct.unpack_from("<H", data, pointers + p * 2)[0] * 16
        if at == 0 or at + 2 > len(data):
            continue
        end = min(len(data), at + 4 + struct.unpack_from("<H", data, at)[0])
        i, rows, packed = at + 2, 0, bytearray()
        while i < end and rows < 64:
            what = data[i]
            i += 1
            if what == 0:
                packed.append(0)
                rows += 1
                continue
            fields = {}
            if what & 0x20:
                fields["note"] = data[i:i + 2]
                i += 2
            if what & 0x40:
                fields["volume"] = data[i:i + 1]
                i += 1
            if what & 0x80:
                fields["command"] = data[i:i + 2]
                i += 2
            if what & 31 not in kept:
                command = fields.get("command")
                steers = command is not None and len(command) == 2 and (
                    command[0] in (1, 2, 3, 20, 22, 23) or
                    (command[0] == 19 and command[1] >> 4 in (0x6, 0xB, 0xE)))
                fields = {"command": command} if steers else {}
            flags = (0x20 if "note" in fields else 0) | (0x40 if "volume" in fields else 0) | \
                (0x80 if "command" in fields else 0)
            if flags:
                packed.append((what & 31) | flags)
                for name in ("note", "volume", "command"):
                    packed += fields.get(name, b"")
        room = i - (at + 2)
        out[at + 2:at + 2 + room] = packed[:room].ljust(room, b"\0")
    return out


def xm_solo(data, keep):
    header = struct.unpack_from("<I", data, 60)[0]
    channels, patterns = struct.unpack_from("<HH", data, 68)
    out = bytearray(data[:60 + header])
    at = 60 + header
    for _ in range(patterns):
        length, _, rows, size = struct.unpack_from("<IBHH", data, at)
        head = bytearray(data[at:at + length])
        body = data[at + length:at + length + size]
        at += length + size
        cells, i = [], 0
        while i < len(body):
            flags = body[i]
            i += 1
            cell = [0] * 5
            if flags & 0x80:
                for k in range(5):
                    if flags & (1 << k) and i < len(body):
                        cell[k] = body[i]
                        i += 1
            else:
                cell[0] = flags
                cell[1:5] = list(body[i:i + 4].ljust(4, b"\0"))
                i += 4
            cells.append(cell)
        packed = bytearray()
        for n, cell in enumerate(cells):
            if n % channels not in keep:
                command, parameter = cell[3], cell[4]
                steers = command in (0xB, 0xD, 0xF, 0x10, 0x11) or \
                    (command == 0xE and parameter >> 4 in (6, 14))
                cell = [0, 0, 0, command, parameter] if steers else [0] * 5
            flags = 0x80 | sum(1 << k for k in range(5) if cell[k])
            packed.append(flags)
            packed += bytes(v for v in cell if v)
        struct.pack_into("<H", head, 7, len(packed) if size else 0)
        out += head + (packed if size else b"")
    out += data[at:]
    return out


def channels(path):
    data = open(path, "rb").read()
    kind = os.path.splitext(path)[1].lower()
    if kind == ".xm":
        return struct.unpack_from("<H", data, 68)[0]
    if kind == ".mod":
        return mod_layout(data)[0]
    return s3m_channels(data)


def solo(path, keep):
    """The bytes of a copy of the module at path that sounds only the channels in keep."""
    data = open(path, "rb").read()
    kind = os.path.splitext(path)[1].lower()
    if kind == ".xm":
        return xm_solo(data, keep)
    if kind == ".mod":
        return mod_solo(data, keep)
    return s3m_solo(data, keep)

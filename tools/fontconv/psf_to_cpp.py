#!/usr/bin/env python3
"""Builds gfx/FontData.cpp: the 8x8, 8x14 and 8x16 code page 437 glyph tables.

The glyphs come from the VGA-style console fonts of Debian's console-setup-linux
package (/usr/share/consolefonts/*-VGA8/14/16.psf.gz). Each code page 437 code
is looked up by its Unicode character in the fonts' Unicode tables; the first
font listed that has the character gives the glyph.

usage: psf_to_cpp.py FONTDIR > gfx/FontData.cpp
"""
import gzip
import os
import sys

# Code page 437 with the graphic characters of the control codes.
LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
       0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
       0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
       0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC]


def cp437(code):
    if code < 32:
        return LOW[code]
    if code == 0x7F:
        return 0x2302
    if code == 0xFF:
        return 0x00A0
    return ord(bytes([code]).decode('cp437'))


def read_psf(path):
    data = gzip.open(path).read()
    table = {}
    if data[:2] == b'\x36\x04':
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        pos = 4 + count * height
        if mode & 2:
            for i in range(count):
                while pos + 1 < len(data):
                    u = data[pos] | data[pos + 1] << 8
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(u, i)
        return height, glyphs, table
    if data[:4] == b'\x72\xb5\x4a\x86':
        header = int.from_bytes(data[8:12], 'little')
        flags = int.from_bytes(data[12:16], 'little')
        count = int.from_bytes(data[16:20], 'little')
        size = int.from_bytes(data[20:24], 'little')
        height = int.from_bytes(data[24:28], 'little')
        width = int.from_bytes(data[28:32], 'little')
        assert width == 8, path
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        pos = header + count * size
        if flags & 1:
            for i in range(count):
                while pos < len(data) and data[pos] != 0xFF:
                    if data[pos] == 0xFE:
                        pos += 1
                        continue
                    b = data[pos]
                    n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                    table.setdefault(ord(data[pos:pos + n].decode('utf-8')), i)
                    pos += n
                pos += 1
        return height, glyphs, table
    raise ValueError(path)


# Characters some fonts carry under a neighbouring code point.
ALTERNATES = {0x25BA: [0x25B6], 0x25C4: [0x25C0], 0x2302: [0x2206], 0x00A0: [0x0020],
              0x25AC: [0x25AE, 0x2582], 0x21A8: [0x2195]}


# Drawn here: characters the 8-row fonts lack (the 14-row fonts take the
# 16-row glyph without its first and last row).
def rows(*lines):
    return bytes(int(l.replace('.', '0').replace('#', '1'), 2) for l in lines)


DRAWN8 = {
    0x9E: rows('#####...', '##..##..', '##..##..', '#####.#.', '##...##.', '##..####', '##...##.', '##...###'),
    0xA9: rows('........', '........', '........', '######..', '##......', '##......', '........', '........'),
    0xEC: rows('........', '........', '.######.', '##.##.##', '##.##.##', '.######.', '........', '........'),
    0xEF: rows('..####..', '.##..##.', '.##..##.', '.##..##.', '.##..##.', '.##..##.', '........', '........'),
    0xF0: rows('........', '.######.', '........', '.######.', '........', '.######.', '........', '........'),
}
SIXTEEN = {}


def build(fontdir, size):
    names = ['Uni2-VGA%d.psf.gz', 'Uni1-VGA%d.psf.gz', 'Lat15-VGA%d.psf.gz']
    names = [n % size for n in names]
    others = sorted(f for f in os.listdir(fontdir)
                    if f.endswith('-VGA%d.psf.gz' % size) and 'Terminus' not in f)
    names = names + [f for f in others if f not in names]
    fonts = [read_psf(os.path.join(fontdir, n)) for n in names]
    out = []
    for code in range(256):
        u = cp437(code)
        glyph = None
        if u == 0:
            glyph = bytes(size)
        # A font that draws this character with a glyph of its own comes first;
        # some fonts stand in for a missing character with a neighbour's glyph
        # (a single-line corner for a double one).
        for exact in (True, False):
            for candidate in [u] + ALTERNATES.get(u, []):
                for height, glyphs, table in fonts:
                    if glyph is None and candidate in table:
                        assert height == size
                        index = table[candidate]
                        if exact and sum(1 for c in range(256) if table.get(cp437(c)) == index) > 1:
                            continue
                        glyph = glyphs[index]
        if glyph is None:
            glyph = DRAWN8.get(code) if size == 8 else SIXTEEN[code][1:15] if size == 14 else None
        if glyph is None:
            sys.exit('no glyph for code 0x%02X (U+%04X) at size %d' % (code, u, size))
        out.append(glyph)
    if size == 16:
        SIXTEEN.update(enumerate(out))
    return out


def main():
    fontdir = sys.argv[1]
    print('// Generated by tools/fontconv/psf_to_cpp.py from the VGA console fonts')
    print('// (Uni2/Uni1/Lat15-VGA8, -VGA14, -VGA16) of Debian\'s console-setup-linux 1.221.')
    print('// Those fonts derive from u_vga16.bdf:')
    print('//')
    print('//   Copyright (c) 2000, 2001 by Dmitry Bolkhovityanov.  All Rights Reserved.')
    print('//')
    for line in LICENCE.strip('\n').split('\n'):
        print(('//   ' + line).rstrip())
    print('//')
    print('// (Debian: "All console fonts are public domain by nature"; the notice above')
    print('// is kept as the source font asks.) Codes 9E A9 EC EF F0, missing from the')
    print('// 8- and 14-row fonts, are drawn in the converter (8 rows) or taken from the')
    print('// 16-row glyph without its first and last row (14 rows).')
    print('#include "gfx/Font.h"')
    print()
    print('namespace gfx {')
    print()
    print('const u8 kFontData[kFontDataSize] = {')
    tables = {16: build(fontdir, 16)}
    tables[8] = build(fontdir, 8)
    tables[14] = build(fontdir, 14)
    for size in (8, 14, 16):
        print('    // 8x%d' % size)
        for code, glyph in enumerate(tables[size]):
            print('    ' + ', '.join('0x%02X' % b for b in glyph) + ',  // %02X' % code)
    print('};')
    print()
    print('} // namespace gfx')


LICENCE = '''
Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is fur-
nished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FIT-
NESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.  IN NO EVENT SHALL THE
XFREE86 PROJECT BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER
IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CON-
NECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.

Except as contained in this notice, the name of Dmitry Bolkhovityanov
shall not be used in advertising or otherwise to promote the sale, use
or other dealings in this Software without prior written authorization
from the Dmitry Bolkhovityanov.
'''

if __name__ == '__main__':
    main()

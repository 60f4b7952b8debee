#!/usr/bin/env python3
"""A one-bit mono LCD picture (PBM, as the mono pages' reference pictures in
tests/reference/mono/ are kept) as a PNG the way the panel shows it: lit
pixels dark on its pale green, each SCALE pixels square, with a margin of
panel around it.

    tools/mono-picture.py IN.pbm OUT.png [SCALE]

docs/mono-statistics.png is made this way from stats-every-figure.pbm."""
import struct
import sys
import zlib

PANEL = (170, 196, 120)  # the emulator's panel
INK = (34, 44, 30)


def read_pbm(path):
    fields = open(path, 'rb').read().split()
    if fields[0] != b'P1':
        sys.exit(f'{path}: not a plain PBM (P1)')
    width, height = int(fields[1]), int(fields[2])
    bits = b''.join(fields[3:]).decode()
    if len(bits) != width * height:
        sys.exit(f'{path}: {len(bits)} pixels for {width} x {height}')
    return width, height, [[bits[y * width + x] == '1' for x in range(width)] for y in range(height)]


def write_png(path, width, height, rows):
    raw = b''.join(b'\0' + bytes(channel for pixel in row for channel in pixel) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) +
                  chunk(b'IEND', b''))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    scale = int(sys.argv[3]) if len(sys.argv) == 4 else 3
    width, height, pixels = read_pbm(sys.argv[1])
    margin = 2 * scale
    out_w, out_h = width * scale + 2 * margin, height * scale + 2 * margin
    rows = [[PANEL] * out_w for _ in range(out_h)]
    for y in range(height * scale):
        source = pixels[y // scale]
        row = rows[margin + y]
        for x in range(width * scale):
            if source[x // scale]:
                row[margin + x] = INK
    write_png(sys.argv[2], out_w, out_h, rows)


if __name__ == '__main__':
    main()

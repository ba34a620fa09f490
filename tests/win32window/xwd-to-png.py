#!/usr/bin/env python3
"""An X window dump (xwd, 24 or 32 bits a pixel, ZPixmap) as a PNG file,
with the standard library alone: the Windows smoke test's screenshot."""
import struct
import sys
import zlib


def main(source, target):
    data = open(source, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, _version, pixmap_format, depth, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    ncolors = header[19]
    # A pixel is bits_per_pixel wide, whatever the line's length: Xvfb's
    # 24-bit dumps pad each line of 3-byte pixels as if they were 4, so the
    # line's length tells nothing of the pixel's (taking 4 there mixed the
    # channels of neighbouring pixels into grey).
    size = bits_per_pixel // 8
    if pixmap_format != 2 or bits_per_pixel not in (24, 32) or depth < 24:
        sys.exit("xwd-to-png: only 24-bit ZPixmap dumps, not %r" % (header[:13],))
    offset = header_size + ncolors * 12
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * size]
        out = bytearray(b"\0")
        for x in range(width):
            p = line[x * size: x * size + size]
            b, g, r = (p[0], p[1], p[2]) if byte_order == 0 else (p[-1], p[-2], p[-3])
            out += bytes((r, g, b))
        rows.append(bytes(out))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    open(target, "wb").write(png)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

#!/usr/bin/env python3
"""Draws the application icon (1024 x 1024, 8-bit RGBA) into assets/icons/app.png.

Run once by hand when the picture changes; the build embeds the committed PNG.
Standard library only: shapes are drawn with signed distances, edges anti-aliased.
"""
import math
import struct
import sys
import zlib

SIZE = 1024


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def rounded_box(px, py, cx, cy, half, radius):
    qx = abs(px - cx) - half + radius
    qy = abs(py - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(px, py, ax, ay, bx, by, width):
    pax, pay, bax, bay = px - ax, py - ay, bx - ax, by - ay
    h = clamp01((pax * bax + pay * bay) / (bax * bax + bay * bay))
    return math.hypot(pax - bax * h, pay - bay * h) - width / 2


def blend(dst, src, a):
    return tuple(d + (s - d) * a for d, s in zip(dst, src))


def pixel(x, y):
    px, py = x + 0.5, y + 0.5
    # Rounded square on the usual icon grid: 824 px wide, centred.
    body = rounded_box(px, py, 512, 512, 412, 185)
    cover = clamp01(0.5 - body)
    if cover <= 0:
        return (0, 0, 0, 0)
    t = py / SIZE
    top, bottom = (49, 46, 129), (15, 23, 42)
    colour = tuple(a + (b - a) * t for a, b in zip(top, bottom))
    # A prompt: chevron and cursor bar.
    ink = (226, 232, 240)
    chevron = min(segment(px, py, 300, 380, 470, 512, 64), segment(px, py, 470, 512, 300, 644, 64))
    cursor = segment(px, py, 540, 650, 720, 650, 64)
    colour = blend(colour, ink, clamp01(0.5 - min(chevron, cursor)))
    return tuple(int(round(c)) for c in colour) + (int(round(255 * cover)),)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(path):
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            row.extend(pixel(x, y))
        rows.append(row)
    with open(path, "wb") as f:
        f.write(png(SIZE, SIZE, rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/icons/app.png")

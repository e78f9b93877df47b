#!/usr/bin/env python3
"""Draws the default window icon, window_icon.png beside this script: a
coiled ring on a rounded dark tile, with the ring's head and eye.

  python3 draw_icon.py
"""
import math
import os
import struct
import zlib

SIZE = 256


def png(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + rgba[y * width * 4:(y + 1) * width * 4] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def coverage(distance):
    """Anti-aliased coverage of a shape edge at a signed distance (px)."""
    return max(0.0, min(1.0, 0.5 - distance))


def blend(dst, src, alpha):
    a = alpha * src[3] / 255
    out_a = a + dst[3] / 255 * (1 - a)
    if out_a == 0:
        return (0, 0, 0, 0)
    rgb = [(src[i] * a + dst[i] * dst[3] / 255 * (1 - a)) / out_a for i in range(3)]
    return (rgb[0], rgb[1], rgb[2], out_a * 255)


def rounded_square(x, y, half, radius):
    qx, qy = abs(x) - (half - radius), abs(y) - (half - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - radius


def main():
    tile = (10, 10, 12, 255)
    ring = (112, 196, 120, 255)
    ring_dark = (64, 136, 84, 255)
    eye = (243, 242, 238, 255)
    pixels = bytearray()
    c = SIZE / 2
    for py in range(SIZE):
        for px in range(SIZE):
            x, y = px + 0.5 - c, py + 0.5 - c
            colour = (0, 0, 0, 0)
            colour = blend(colour, tile, coverage(rounded_square(x, y, 120, 44)))
            # The coil: a thick ring with a gap at the upper right where the
            # head lies over the tail.
            r = math.hypot(x, y)
            angle = math.atan2(y, x)
            band = abs(r - 64) - 26
            shade = ring if math.sin(angle * 3) > -0.2 else ring_dark
            if not (-1.25 < angle < -0.55):
                colour = blend(colour, shade, coverage(band))
            # Head over the gap, and its eye.
            hx, hy = 64 * math.cos(-0.9) + 6, 64 * math.sin(-0.9) - 4
            colour = blend(colour, ring, coverage(math.hypot(x - hx, y - hy) - 32))
            colour = blend(colour, eye, coverage(math.hypot(x - hx - 9, y - hy + 6) - 9))
            colour = blend(colour, tile, coverage(math.hypot(x - hx - 11, y - hy + 6) - 4))
            pixels += bytes(int(round(v)) for v in colour)
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "window_icon.png")
    with open(out, "wb") as f:
        f.write(png(SIZE, SIZE, bytes(pixels)))


if __name__ == "__main__":
    main()

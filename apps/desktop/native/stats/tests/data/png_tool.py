#!/usr/bin/env python3
"""A PNG maker and checker of its own, beside the program's code.

  png_tool.py make W H     prints the Base64 of a W x H one-colour RGB PNG
  png_tool.py check FILE   prints "W H" when every chunk's CRC holds and the
                           image data inflates to the size the header names
"""
import base64
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def make(w, h):
    row = b"\x00" + b"\x3a\x26\x08" * w
    raw = zlib.compress(row * h, 9)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    return base64.b64encode(png).decode()


def check(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("no signature")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            sys.exit("bad crc in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    w, h, depth, colour = header[0], header[1], header[2], header[3]
    channels = {2: 3, 6: 4}[colour]
    if len(zlib.decompress(idat)) != h * (1 + w * channels * depth // 8):
        sys.exit("wrong data size")
    print(w, h)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        print(make(int(sys.argv[2]), int(sys.argv[3])))
    else:
        check(sys.argv[2])

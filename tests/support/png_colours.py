#!/usr/bin/env python3
"""Reads a PNG screenshot (8-bit RGB or RGBA, not interlaced) and prints, as
one JSON object, its size, how many distinct colours it holds and how many
pixels have each colour asked for: what a test needs to tell a rendered page
from a blank or broken one without an image library.

usage: png_colours.py FILE [#rrggbb ...]
"""
import json
import struct
import sys
import zlib


def rows(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour_type, _, _, interlace = header
    if depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise SystemExit("unsupported PNG layout")
    bpp = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    prev = bytearray(stride)
    out = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                line[i] = (line[i] + pred) & 255
        out.append(bytes(line))
        prev = line
    return width, height, bpp, out


def main():
    width, height, bpp, lines = rows(sys.argv[1])
    wanted = {c.lower(): 0 for c in sys.argv[2:]}
    keys = {bytes.fromhex(c[1:]): c for c in wanted}
    distinct = set()
    for line in lines:
        for x in range(0, len(line), bpp):
            pixel = line[x : x + 3]
            distinct.add(pixel)
            if pixel in keys:
                wanted[keys[pixel]] += 1
    print(json.dumps({"width": width, "height": height, "distinct": len(distinct), "colours": wanted}))


main()

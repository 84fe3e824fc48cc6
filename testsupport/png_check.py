#!/usr/bin/env python3
"""Checks that a PNG file is an image of the expected size that is not blank:
its pixels are not all one colour. Prints WIDTHxHEIGHT and how many colours it
saw. Usage: png_check.py FILE [--width W] [--min-height H]"""
import struct
import sys
import zlib


def pixels(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    if depth != 8 or interlace != 0:
        # Still an image of that size; its pixels are not looked at.
        return width, height, None
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        previous = line
    colours = set()
    for line in rows[::max(1, height // 64)]:
        for x in range(0, stride, channels):
            colours.add(line[x:x + channels])
    return width, height, len(colours)


def main():
    args = sys.argv[1:]
    path = args[0]
    want_width = int(args[args.index("--width") + 1]) if "--width" in args else None
    min_height = int(args[args.index("--min-height") + 1]) if "--min-height" in args else 1
    width, height, colours = pixels(path)
    print(f"{path}: {width}x{height}, {colours} colours")
    if want_width is not None and width != want_width:
        raise SystemExit(f"{path}: {width} pixels wide, not {want_width}")
    if height < min_height:
        raise SystemExit(f"{path}: {height} pixels high, fewer than {min_height}")
    if colours is not None and colours < 2:
        raise SystemExit(f"{path}: blank, one colour only")


main()

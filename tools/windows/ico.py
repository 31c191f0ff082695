#!/usr/bin/env python3
"""Joins a PNG of 256 x 256 and an .ico of the smaller sizes into one .ico whose 256-px frame
is that PNG, as Windows expects (ImageMagick 6 writes every frame as a bitmap, 270 KB for
the large one).
  ico.py OUT.ico BIG.png SMALL.ico"""
import struct
import sys


def main(out, big, small):
    png = open(big, "rb").read()
    if png[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", png[16:24]) != (256, 256):
        sys.exit(f"ico.py: {big} is not a PNG of 256 x 256")
    ico = open(small, "rb").read()
    reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
    if reserved != 0 or kind != 1:
        sys.exit(f"ico.py: {small} is not an .ico")
    frames = [(16, 256, 256, 0, 1, 32, png)]  # directory fields, then the data
    for i in range(count):
        w, h, colours, _, planes, bits, size, at = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        if w == 0:  # a 256-px frame of its own: the PNG replaces it
            continue
        frames.append((16, w, h, colours, planes, bits, ico[at : at + size]))
    head = struct.pack("<HHH", 0, 1, len(frames))
    at = 6 + 16 * len(frames)
    directory, data = b"", b""
    for _, w, h, colours, planes, bits, body in frames:
        directory += struct.pack("<BBBBHHII", w % 256, h % 256, colours, 0, planes, bits, len(body), at + len(data))
        data += body
    open(out, "wb").write(head + directory + data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])

#!/usr/bin/env python3
"""An icon file (.ico) holding make_icons' PNGs as they are, one image a size,
which Windows reads since Vista: ico_of_pngs.py OUT.ico PNG...  """
import struct
import sys


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit("ico_of_pngs: not a PNG")
    return struct.unpack(">II", data[16:24])


def main():
    out, names = sys.argv[1], sys.argv[2:]
    images = [open(name, "rb").read() for name in names]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for data in images:
        width, height = png_size(data)
        # A side of 256 is written as 0.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as ico:
        ico.write(header + entries + b"".join(images))


main()

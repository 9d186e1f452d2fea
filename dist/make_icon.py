#!/usr/bin/env python3
"""Writes the application icon, dist/tandrel.png (48x48) and dist/tandrel.svg,
from one drawing: the editor's screen in small, with the status line, a house
on a green field under a cyan sky, the control panel and its 16 colours.

    python3 dist/make_icon.py

Only the standard library is used; the build takes the files as committed."""
import os
import struct
import zlib

SIZE = 48

# The 16 standard colours of the editor's palette.
PALETTE = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
]
BLACK, GREEN, RED, GREY, DARK_GREY, CYAN, LIGHT_RED, YELLOW, WHITE = 0, 2, 4, 7, 8, 11, 12, 14, 15


def drawing():
    """The icon as rectangles (x, y, width, height, colour), painted in order."""
    rects = [(0, 0, SIZE, 4, BLACK)]                               # status line
    for x, w in [(1, 7), (10, 3), (15, 5), (23, 9), (35, 12)]:     # its text
        rects.append((x, 1, w, 2, WHITE))
    rects += [
        (0, 4, SIZE, 23, CYAN),                                    # sky
        (38, 7, 4, 6, YELLOW), (37, 8, 6, 4, YELLOW),              # sun
        (0, 27, SIZE, 11, GREEN),                                  # field
        (16, 19, 16, 8, LIGHT_RED),                                # house
    ]
    for row in range(5):                                           # its roof
        rects.append((22 - 2 * row, 14 + row, 4 + 4 * row, 1, RED))
    for k in range(8):                                             # a line being drawn
        rects.append((21 + k, 37 - k, 1, 1, DARK_GREY))
    rects.append((0, 38, SIZE, 10, GREY))                          # control panel
    for i in range(5):                                             # tool buttons
        rects.append((1 + 5 * i, 39, 4, 3, DARK_GREY))
    rects.append((28, 39, 19, 3, BLACK))                           # buffer position
    for colour in range(16):                                       # the colours
        rects.append((3 * colour, 43, 3, 4, colour))
    return rects


def write_png(path, rects):
    pixels = [[0] * SIZE for _ in range(SIZE)]
    for x, y, w, h, colour in rects:
        for row in range(y, y + h):
            for col in range(x, x + w):
                pixels[row][col] = colour
    raw = b"".join(b"\0" + bytes(row) for row in pixels)
    plte = b"".join(struct.pack(">I", rgb)[1:] for rgb in PALETTE)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 3, 0, 0, 0)))
        out.write(chunk(b"PLTE", plte))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def write_svg(path, rects):
    lines = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
             f'viewBox="0 0 {SIZE} {SIZE}" shape-rendering="crispEdges">']
    for x, y, w, h, colour in rects:
        lines.append(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" fill="#{PALETTE[colour]:06x}"/>')
    lines.append("</svg>")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    rects = drawing()
    write_png(os.path.join(here, "tandrel.png"), rects)
    write_svg(os.path.join(here, "tandrel.svg"), rects)

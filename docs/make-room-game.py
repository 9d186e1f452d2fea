#!/usr/bin/env python3
"""Writes docs/room-game: a small version-2 game of nine pictures and one view:
picture 1 is the room of docs/room.play, pictures 2 to 9 are little outdoor
scenes for the browser of docs/browser.play. Run from the repository's top
folder."""
import os
import random

# Picture 1: a green ground below row 100 under a light cyan sky; a fence
# down column 40 that is a barrier (priority 0); a tree whose trunk has
# priority 11; a pond of water (priority 3).
pic = [0xF0, 0x02, 0xF6, 0, 100, 159, 100, 0xF0, 0x0B, 0xF8, 10, 10, 0xF0, 0x02, 0xF8, 10, 130]
pic += [0xF2, 0x00, 0xF0, 0x06, 0xF6, 40, 100, 40, 167]
pic += [0xF2, 0x0B]
for x in range(110, 115):
    pic += [0xF6, x, 60, x, 140]
pic += [0xF3, 0xF0, 0x0A, 0xF6, 95, 30, 130, 30, 130, 60, 95, 60, 95, 30, 0xF8, 110, 45]
pic += [0xF0, 0x01, 0xF2, 0x03]
for y in range(150, 161):
    pic += [0xF6, 70, y, 100, y]
pic += [0xFF]

# View 0: one loop of one cel, 6x12: a yellow head, a red body, blue legs;
# transparent colour 0.
rows = [[0x02, 0xE2]] * 2 + [[0x01, 0x44]] * 5 + [[0x01, 0x11, 0x02, 0x11]] * 5
cel = [6, 12, 0x00]
for r in rows:
    cel += r + [0]
view = [1, 1, 1, 0, 0, 7, 0]  # one loop at offset 7, no description
view += [1, 3, 0] + cel        # the loop: one cel, 3 bytes from its start


def scene(seed):
    """Sky, ground, a house, trees and a pond: outlines on the white page
    first, filled, then the sky and the ground flooded around them."""
    r = random.Random(seed)
    codes = []
    def colour(c):
        codes.extend([0xF0, c])
    def line(*points):
        codes.append(0xF6)
        for x, y in points:
            codes.extend([min(max(x, 0), 159), min(max(y, 0), 167)])
    def fill(x, y):
        codes.extend([0xF8, min(max(x, 0), 159), min(max(y, 0), 167)])
    horizon = r.randrange(60, 90)
    sky, ground = r.choice([(11, 2), (9, 10), (3, 2), (11, 6), (1, 8)])
    # The house, standing on the horizon; the horizon runs to its walls.
    x, w, h = r.randrange(10, 80), r.randrange(30, 50), r.randrange(20, 35)
    y = horizon + r.randrange(5, 15)
    colour(0); line((0, horizon), (x, horizon)); line((x + w, horizon), (159, horizon))
    colour(0); line((x, y), (x + w, y), (x + w, y - h), (x, y - h), (x, y))
    colour(r.choice([7, 12, 14, 13])); fill(x + 2, y - 2)
    top = max(y - h - r.randrange(10, 20), 1)
    colour(0); line((x - 3, y - h), (x + w // 2, top), (x + w + 3, y - h), (x - 3, y - h))
    colour(r.choice([4, 5, 8])); fill(x + w // 2, y - h - 2)
    colour(6); line((x + 5, y), (x + 5, y - 12), (x + 11, y - 12), (x + 11, y)); fill(x + 8, y - 2)
    colour(1); line((x + w - 14, y - h + 6), (x + w - 6, y - h + 6), (x + w - 6, y - h + 12),
                    (x + w - 14, y - h + 12), (x + w - 14, y - h + 6)); fill(x + w - 10, y - h + 9)
    # Trees beside it.
    for t in range(r.randrange(1, 4)):
        tx = r.choice([r.randrange(8, max(9, x - 12)), r.randrange(min(x + w + 10, 130), 140)])
        ty = horizon + r.randrange(32, 50)
        colour(6); line((tx, ty), (tx + 2, ty), (tx + 2, ty - 12), (tx, ty - 12), (tx, ty)); fill(tx + 1, ty - 2)
        colour(2); line((tx - 6, ty - 12), (tx + 8, ty - 12), (tx + 1, ty - 30), (tx - 6, ty - 12))
        colour(10); fill(tx + 1, ty - 16)
    # A pond near the front.
    px, py = r.randrange(20, 120), r.randrange(150, 160)
    colour(1); line((px, py), (px + 12, py - 5), (px + 30, py - 4), (px + 34, py + 3), (px + 10, py + 6), (px, py))
    colour(9); fill(px + 15, py)
    colour(sky); fill(80, 1)
    colour(ground); fill(159, 167); fill(0, 167)
    # The sun.
    codes.extend([0xF0, 14, 0xF9, 0x04, 0xFA, r.randrange(10, 150), r.randrange(8, max(9, horizon - 30))])
    codes.append(0xFF)
    return codes

folder = "docs/room-game"
os.makedirs(folder, exist_ok=True)
vol = bytearray()
dirs = {"LOGDIR": b"", "PICDIR": bytearray(b"\xff" * 3), "VIEWDIR": bytearray(), "SNDDIR": b""}
def put(directory, number, data):
    offset = len(vol)
    vol.extend([0x12, 0x34, 0, len(data) & 0xFF, len(data) >> 8])
    vol.extend(data)
    d = dirs[directory]
    while len(d) < 3 * (number + 1):
        d.extend(b"\xff\xff\xff")
    d[3 * number:3 * number + 3] = bytes([offset >> 16 & 0x0F, offset >> 8 & 0xFF, offset & 0xFF])
put("PICDIR", 1, pic)
for n in range(2, 10):
    put("PICDIR", n, scene(n))
put("VIEWDIR", 0, view)
for name, d in dirs.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(d))
with open(os.path.join(folder, "VOL.0"), "wb") as f:
    f.write(bytes(vol))

#!/usr/bin/env python3
"""Draws the program's icon: a 32x32, 16-colour XPM of a sheet of numbered links.

Run from the repository root: python3 tools/make_icon.py > ui/res/quorvant.xpm
"""

W = H = 32
PALETTE = {
    ".": "None",      # transparent
    "k": "#202830",   # outline
    "w": "#FFFFFF",   # sheet
    "g": "#D8DEE6",   # sheet shadow, folded corner
    "s": "#8C98A8",   # fold edge
    "b": "#2060C0",   # link lines
    "l": "#70A0E0",   # light link lines
    "o": "#F08020",   # counter badge
    "d": "#B05000",   # badge rim
    "y": "#FFE0A0",   # badge highlight
}

img = [["."] * W for _ in range(H)]


def put(x, y, c):
    if 0 <= x < W and 0 <= y < H:
        img[y][x] = c


# The sheet, with a folded top-right corner.
left, top, right, bottom, fold = 4, 1, 24, 29, 7
for y in range(top, bottom + 1):
    for x in range(left, right + 1):
        if x - (right - fold) > y - top:
            continue  # cut corner
        edge = x in (left, right) or y in (top, bottom) or x - (right - fold) == y - top
        put(x, y, "k" if edge else "w")
for i in range(1, fold + 1):  # the fold
    for j in range(i, fold + 1):
        put(right - fold + j - 1, top + i, "g")
for i in range(fold + 1):
    put(right - fold + i, top + fold, "s" if i < fold else "k")
    put(right - fold, top + i, "s" if i < fold else "k")
for y in range(top + 1, bottom):  # a soft shadow along the right
    if img[y][right - 1] == "w":
        put(right - 1, y, "g")

# Link lines: an address in dark blue, its counter part in light blue.
rows = [7, 11, 15, 19, 23]
for n, y in enumerate(rows):
    put(left + 3, y, "l")
    put(left + 4, y, "l")
    for x in range(left + 6, right - 3 - (n % 2) * 2):
        if y < top + fold + 1 and x > right - fold - 2:
            break
        put(x, y, "b")

# The counter badge: a round "#" in the lower right.
cx, cy, r = 23, 23, 7.5
for y in range(H):
    for x in range(W):
        d2 = (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2
        if d2 <= r * r:
            put(x, y, "d" if d2 > (r - 1.3) ** 2 else "o")
for x in (21, 24):  # the "#": two upright strokes, two across
    for y in range(18, 29):
        put(x, y, "w")
for y in (21, 25):
    for x in range(18, 28):
        put(x, y, "w")
put(20, 19, "y")
put(19, 20, "y")

print("/* XPM */")
print("static const char* const quorvant_xpm[] = {")
print(f'"{W} {H} {len(PALETTE)} 1",')
for k, v in PALETTE.items():
    print(f'"{k} c {v}",')
for i, row in enumerate(img):
    print('"' + "".join(row) + '"' + ("," if i < H - 1 else ""))
print("};")

#!/usr/bin/env python3
"""Draws the window's logo and the program's icon.

Writes, next to this script:
  logo.bmp  156 x 80, 8 bits per pixel, a palette of 256 colours. The window shows it with the
            colour of its bottom-left pixel transparent, so the background must be that colour
            and no drawn edge may blend into it.
  bina.png  32 x 32, 4 bits per pixel, a palette of 16 colours, entry 0 fully transparent.

Only the standard library is used, and the output is the same on every run: the generated
files are committed, this script is how they were made.
"""

import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

# ---------------------------------------------------------------------------------------------
# Shapes, as tests of one point (pixel centre) against a figure.


def rounded_rect(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius and left <= x <= right and top <= y <= bottom


def bezier(p0, p1, p2, t):
    u = 1 - t
    return (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
            u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])


def handset(x, y, ox, oy, s):
    """A telephone handset: an earpiece and a mouthpiece joined by a bent handle."""
    px, py = (x - ox) / s, (y - oy) / s
    ear, mouth, bend = (5.0, 5.0), (25.0, 29.0), (0.0, 30.0)
    for i in range(41):
        cx, cy = bezier(ear, bend, mouth, i / 40)
        if (px - cx) ** 2 + (py - cy) ** 2 <= 2.6 ** 2:
            return True
    for (cx, cy), (dx, dy) in ((ear, (1.0, -0.35)), (mouth, (0.35, -1.0))):
        # each end is a flattened cup, turned across the handle
        n = math.hypot(dx, dy)
        dx, dy = dx / n, dy / n
        a = (px - cx) * dx + (py - cy) * dy
        b = -(px - cx) * dy + (py - cy) * dx
        if (a / 3.6) ** 2 + (b / 7.0) ** 2 <= 1.0 and a >= -1.0:
            return True
    return False


def wave(x, y, cx, cy, radius, width, start_deg, end_deg):
    d = math.hypot(x - cx, y - cy)
    if abs(d - radius) > width / 2:
        return False
    ang = math.degrees(math.atan2(cy - y, x - cx))
    return start_deg <= ang <= end_deg


# A 5 x 7 pixel font for the few letters the artwork writes.
GLYPHS = {
    "B": ["1111.", "1...1", "1...1", "1111.", "1...1", "1...1", "1111."],
    "I": ["11111", "..1..", "..1..", "..1..", "..1..", "..1..", "11111"],
    "N": ["1...1", "11..1", "1.1.1", "1.1.1", "1..11", "1...1", "1...1"],
    "A": [".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"],
    "Q": [".111.", "1...1", "1...1", "1...1", "1.1.1", "1..1.", ".11.1"],
    "X": ["1...1", "1...1", ".1.1.", "..1..", ".1.1.", "1...1", "1...1"],
    "0": [".111.", "1...1", "1..11", "1.1.1", "11..1", "1...1", ".111."],
    "1": ["..1..", ".11..", "..1..", "..1..", "..1..", "..1..", ".111."],
    "2": [".111.", "1...1", "....1", "...1.", "..1..", ".1...", "11111"],
}


def text_pixel(x, y, text, left, top, scale, gap):
    step = 5 * scale + gap
    if y < top or y >= top + 7 * scale or x < left:
        return False
    i, col = divmod(x - left, step)
    if i >= len(text) or col >= 5 * scale:
        return False
    return GLYPHS[text[i]][(y - top) // scale][col // scale] == "1"


def text_width(text, scale, gap):
    return len(text) * (5 * scale + gap) - gap


# ---------------------------------------------------------------------------------------------
# The logo.

LOGO_W, LOGO_H = 156, 80


def lerp(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def logo_palette():
    pal = [(255, 255, 255)]                                  # 0: background, shown transparent
    pal += [lerp((120, 190, 250), (10, 50, 140), i / 119) for i in range(120)]   # 1..120 badge
    pal += [lerp((20, 60, 150), (0, 20, 70), i / 59) for i in range(60)]         # 121..180 text
    pal += [lerp((250, 170, 30), (220, 80, 10), i / 39) for i in range(40)]      # 181..220 bar
    pal += [(255, 255, 254)]                                 # 221: white drawn on the badge
    pal += [lerp((90, 90, 100), (200, 200, 210), i / 33) for i in range(34)]     # 222..255 greys
    assert len(pal) == 256
    return pal


def logo_pixels():
    rows = []
    badge = (4, 6, 55, 73)
    name_scale, name_gap = 3, 3
    name_left = 62 + (90 - text_width("BINA", name_scale, name_gap)) // 2
    model_scale, model_gap = 2, 2
    model_left = 62 + (90 - text_width("QX2210", model_scale, model_gap)) // 2
    for y in range(LOGO_H):
        row = []
        for x in range(LOGO_W):
            c = 0
            if rounded_rect(x + 0.5, y + 0.5, *badge, 9):
                c = 1 + round(119 * (y - badge[1]) / (badge[3] - badge[1]))
                if handset(x + 0.5, y + 0.5, 9, 24, 1.3):
                    c = 221
                elif any(wave(x + 0.5, y + 0.5, 22, 28, r, 2.4, 0, 90) for r in (10, 16, 22)):
                    c = 221
            elif text_pixel(x, y, "BINA", name_left, 12, name_scale, name_gap):
                c = 121 + round(59 * (y - 12) / (7 * name_scale - 1))
            elif 38 <= y <= 40 and 64 <= x <= 150:
                c = 181 + round(39 * (x - 64) / 86)
            elif text_pixel(x, y, "QX2210", model_left, 48, model_scale, model_gap):
                c = 222 + round(20 * (y - 48) / (7 * model_scale - 1))
            elif y == 70 and 64 <= x <= 150 and x % 4 < 2:
                c = 245
            row.append(c)
        rows.append(row)
    assert rows[LOGO_H - 1][0] == 0, "the bottom-left pixel carries the transparent colour"
    return rows


def write_bmp8(path, width, height, palette, rows):
    stride = (width + 3) & ~3
    image = bytearray()
    for row in reversed(rows):                               # bottom-up, as the format stores it
        image += bytes(row) + bytes(stride - width)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(image), 3780, 3780,
                       len(palette), 0)
    path.write_bytes(header + info + colours + image)


# ---------------------------------------------------------------------------------------------
# The icon.

ICON_PALETTE = [
    (0, 0, 0),                                               # 0: transparent
    (255, 255, 255),
    (10, 40, 120), (20, 60, 150), (35, 85, 180), (55, 115, 205), (80, 145, 225), (110, 175, 240),
    (250, 170, 30), (220, 80, 10),
    (0, 20, 70), (200, 200, 210), (128, 128, 128), (0, 0, 0), (192, 220, 255), (64, 64, 64),
]


def icon_pixels():
    rows = []
    for y in range(32):
        row = []
        for x in range(32):
            px, py = x + 0.5, y + 0.5
            c = 0
            if rounded_rect(px, py, 1, 1, 31, 31, 6):
                c = 7 - min(5, int(py * 6 / 31))
                if not rounded_rect(px, py, 2, 2, 30, 30, 5):
                    c = 10                                   # dark rim
                elif handset(px, py, 4, 6, 0.72):
                    c = 1
                elif any(wave(px, py, 11, 11, r, 1.6, 0, 90) for r in (6, 10)):
                    c = 1
            row.append(c)
        rows.append(row)
    return rows


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png4(path, rows, palette):
    height, width = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)                                        # no filter
        for i in range(0, width, 2):
            raw.append((row[i] << 4) | (row[i + 1] if i + 1 < width else 0))
    ihdr = struct.pack(">IIBBBBB", width, height, 4, 3, 0, 0, 0)
    plte = b"".join(bytes(c) for c in palette)
    trns = bytes([0])                                        # entry 0 transparent, others opaque
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"PLTE", plte)
            + png_chunk(b"tRNS", trns) + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + png_chunk(b"IEND", b""))
    path.write_bytes(data)


if __name__ == "__main__":
    write_bmp8(HERE / "logo.bmp", LOGO_W, LOGO_H, logo_palette(), logo_pixels())
    write_png4(HERE / "bina.png", icon_pixels(), ICON_PALETTE)

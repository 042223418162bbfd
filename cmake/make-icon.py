#!/usr/bin/env python3
"""Writes brivak3's icon (the padlock of packaging/brivak3.svg) as a Windows .ico with 16, 32 and
48 pixel images, drawn here with 4x4 supersampling, so that the build needs no image tools.
Usage: make-icon.py OUTPUT.ico"""
import math
import struct
import sys

BODY = (0x20, 0x30, 0x40)
KEYHOLE = (0x8F, 0xD0, 0xFF)


def colour_at(x, y):
    """The colour of the 64x64 drawing at (x, y), or None where it is transparent."""
    if 30 <= x < 34 and 44 <= y < 52:
        return KEYHOLE
    if (x - 32) ** 2 + (y - 41) ** 2 <= 25:
        return KEYHOLE
    if 10 <= x < 54 and 28 <= y < 58:
        # rounded corners, radius 4
        cx = min(max(x, 14), 50)
        cy = min(max(y, 32), 54)
        if (x - cx) ** 2 + (y - cy) ** 2 <= 16:
            return BODY
        return None
    # the shackle: the two posts from y 20 to 28 and the arc of radius 12 above, 6 wide
    if 20 <= y < 28 and (17 <= x < 23 or 41 <= x < 47):
        return BODY
    if y < 20:
        r = math.hypot(x - 32, y - 20)
        if 9 <= r <= 15:
            return BODY
    return None


def image(size):
    pixels = []
    n = 4
    for row in range(size - 1, -1, -1):  # bottom-up, as in a BMP
        for col in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((col + (sx + 0.5) / n) * 64 / size, (row + (sy + 0.5) / n) * 64 / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a:
                pixels.append(struct.pack("BBBB", b // a, g // a, r // a, a * 255 // (n * n)))
            else:
                pixels.append(b"\0\0\0\0")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    return header + b"".join(pixels) + mask


def main():
    sizes = [16, 32, 48]
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes voridNGwordGUI.ico: a padlock with a red bar across it, in a
32 x 32 and a 16 x 16 image of 16 colours (the standard VGA palette).

Run it by hand after changing the picture; the .ico it writes is committed so
that a build needs no Python."""
import struct
import sys

# The 16-colour VGA palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_GRAY, GRAY, YELLOW, DARK_YELLOW, RED, WHITE = 0, 8, 7, 11, 3, 9, 15
CLEAR = None  # transparent: AND mask bit set


def draw(size):
    """Rows top to bottom of palette indexes (or CLEAR)."""
    s = size / 32.0
    px = [[CLEAR] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    # Shackle: a gray arch above the body.
    rect(9, 3, 23, 6, GRAY)
    rect(7, 5, 11, 15, GRAY)
    rect(21, 5, 25, 15, GRAY)
    rect(11, 6, 21, 8, CLEAR)
    # Body with an outline and a keyhole.
    rect(4, 14, 28, 30, BLACK)
    rect(5, 15, 27, 29, YELLOW)
    rect(5, 27, 27, 29, DARK_YELLOW)
    rect(14, 18, 18, 22, BLACK)
    rect(15, 22, 17, 26, BLACK)
    # The red bar from top left to bottom right.
    w = 3 if size >= 32 else 2
    for i in range(size):
        for d in range(w):
            x = i + d - w // 2
            if 0 <= x < size:
                px[i][x] = RED
    return px


def image(size):
    px = draw(size)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0,
                         (xor_stride + and_stride) * size, 0, 0, 16, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(px):  # bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, c in enumerate(row):
            idx = 0 if c is CLEAR else c
            line[x // 2] |= idx << (4 if x % 2 == 0 else 0)
            if c is CLEAR:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    return header + palette + bytes(xor) + bytes(mask)


def main(path):
    images = [(32, image(32)), (16, image(16))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b''.join(data for _, data in images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'voridNGwordGUI.ico')

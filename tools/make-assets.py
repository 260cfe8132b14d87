#!/usr/bin/env python3
"""Draws the program's images (logos, picture, icon) into assets/, and the desktop's icons of the
program (hicolor sizes and a scalable one) into packaging/linux/icons/.

Pure Python (zlib and struct only), so it runs anywhere; the output is committed and only
needs running again when the drawings change.
"""
import math
import os
import struct
import sys
import zlib

FONT = {  # 5x7 glyphs, one string per row, '#' = ink
    'A': [" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"],
    'C': [" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"],
    'D': ["#### ", "#   #", "#   #", "#   #", "#   #", "#   #", "#### "],
    'E': ["#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"],
    'G': [" ####", "#    ", "#    ", "#  ##", "#   #", "#   #", " ####"],
    'L': ["#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"],
    'N': ["#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"],
    'O': [" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "],
    'Q': [" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"],
    'R': ["#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"],
    'S': [" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "],
    'V': ["#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "],
    'I': ["#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "#####"],
    '4': ["   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "],
    ' ': ["     "] * 7,
}


class Canvas:
    def __init__(self, width, height, colour):
        self.w, self.h = width, height
        self.px = [[colour for _ in range(width)] for _ in range(height)]

    def set(self, x, y, colour):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = colour

    def ellipse(self, cx, cy, rx, ry, colour):
        for y in range(self.h):
            for x in range(self.w):
                if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1:
                    self.px[y][x] = colour

    def gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))
            for x in range(self.w):
                self.px[y][x] = c

    def text(self, x, y, words, colour, scale):
        for ch in words:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, cell in enumerate(row):
                    if cell == '#':
                        self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
            x += 6 * scale

    def leaf(self, cx, cy, length, angle, colour):
        for i in range(length):
            width = math.sin(math.pi * i / length) * length / 4
            px = cx + math.cos(angle) * i
            py = cy - math.sin(angle) * i
            for j in range(-int(width), int(width) + 1):
                self.set(round(px - math.sin(angle) * j), round(py - math.cos(angle) * j), colour)


def png(canvas):
    raw = b''.join(b'\x00' + bytes(v for p in row for v in p) for row in canvas.px)
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack('>IIBBBBB', canvas.w, canvas.h, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')


def bmp_rows(canvas):
    stride = (canvas.w * 3 + 3) & ~3
    rows = b''
    for row in reversed(canvas.px):
        line = b''.join(bytes((b, g, r)) for r, g, b in row)
        rows += line + b'\x00' * (stride - len(line))
    return rows


def bmp(canvas):
    pixels = bmp_rows(canvas)
    info = struct.pack('<IiiHHIIiiII', 40, canvas.w, canvas.h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b'BM' + struct.pack('<IHHI', 14 + len(info) + len(pixels), 0, 0, 54) + info + pixels


def ico(canvases):
    images = []
    for c in canvases:
        pixels = bmp_rows(c)
        mask_stride = ((c.w + 31) // 32) * 4
        mask = b'\x00' * (mask_stride * c.h)
        info = struct.pack('<IiiHHIIiiII', 40, c.w, c.h * 2, 1, 24, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        images.append(info + pixels + mask)
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack('<BBBBHHII', c.w % 256, c.h % 256, 0, 0, 1, 24, len(data), offset)
        offset += len(data)
    return out + b''.join(images)


GREEN, DARK, WHITE, SKY, SOIL = (46, 139, 87), (20, 60, 40), (255, 255, 255), (170, 210, 240), (110, 80, 50)


def product_logo():
    c = Canvas(114, 40, WHITE)
    c.leaf(12, 34, 26, math.radians(60), GREEN)
    c.leaf(14, 34, 18, math.radians(120), (90, 170, 110))
    c.text(34, 10, 'AQ', DARK, 3)
    c.rect(34, 34, 110, 36, GREEN)
    return c


def maker_logo():
    c = Canvas(190, 56, WHITE)
    c.ellipse(26, 28, 20, 20, GREEN)
    c.ellipse(26, 28, 11, 11, WHITE)
    c.text(54, 14, 'ORVANE', DARK, 4)
    c.text(54, 46, 'DEVICES', GREEN, 1)
    return c


def vertical_picture():
    c = Canvas(170, 310, WHITE)
    c.gradient(SKY, (235, 245, 250))
    c.rect(0, 220, 170, 310, SOIL)
    for y in range(230, 310, 12):
        c.rect(0, y, 170, y + 2, (95, 68, 42))
    c.rect(83, 90, 87, 222, (60, 120, 60))
    for i, angle in enumerate((30, 150, 40, 140, 55, 125)):
        c.leaf(85, 200 - i * 18, 40 - i * 3, math.radians(angle), GREEN)
    c.ellipse(140, 40, 16, 16, (250, 210, 80))
    return c


def icon(size):
    c = Canvas(size, size, WHITE)
    s = size / 16
    c.rect(round(3 * s), round(5 * s), round(13 * s), round(15 * s), GREEN)
    c.rect(round(5 * s), round(7 * s), round(11 * s), round(10 * s), WHITE)
    c.rect(round(11 * s), round(1 * s), round(12 * s), round(5 * s), DARK)
    return c


# The desktop icon: the window icon's logger (body, display, antenna) on a transparent ground, in
# units of a 16-unit square. Each shape: (x0, y0, x1, y1, corner radius, colour).
DESKTOP_ICON_NAME = 'com.orvane.LG4CDownloader'
DESKTOP_ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DESKTOP_ICON_SHAPES = (
    (10.6, 1.0, 12.0, 6.0, 0.7, DARK),
    (2.5, 4.5, 13.5, 15.0, 1.6, GREEN),
    (4.5, 6.5, 11.5, 10.5, 0.6, WHITE),
    (5.5, 8.8, 10.5, 9.6, 0.0, GREEN),
    (5.5, 12.0, 7.0, 13.5, 0.7, DARK),
    (9.0, 12.0, 10.5, 13.5, 0.7, DARK),
)


def inside_rounded(x, y, shape):
    x0, y0, x1, y1, r, _ = shape
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def desktop_icon_png(size, samples=4):
    """RGBA PNG of the desktop icon, each pixel averaged over samples x samples points."""
    rows = []
    step = 16 / size / samples
    for py in range(size):
        row = bytearray(b'\x00')
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                y = (py * samples + sy + 0.5) * step
                for sx in range(samples):
                    x = (px * samples + sx + 0.5) * step
                    for shape in reversed(DESKTOP_ICON_SHAPES):
                        if inside_rounded(x, y, shape):
                            cr, cg, cb = shape[5]
                            r, g, b, a = r + cr, g + cg, b + cb, a + 1
                            break
            n = samples * samples
            row += bytes((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        rows.append(bytes(row))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')


def desktop_icon_svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 16 16">']
    for x0, y0, x1, y1, r, (cr, cg, cb) in DESKTOP_ICON_SHAPES:
        parts.append(f'  <rect x="{x0}" y="{y0}" width="{x1 - x0:g}" height="{y1 - y0:g}" rx="{r}" '
                     f'fill="#{cr:02x}{cg:02x}{cb:02x}"/>')
    parts.append('</svg>')
    return '\n'.join(parts).encode() + b'\n'


def write_desktop_icons(folder):
    files = {os.path.join(f'{s}x{s}', 'apps', DESKTOP_ICON_NAME + '.png'): desktop_icon_png(s) for s in DESKTOP_ICON_SIZES}
    files[os.path.join('scalable', 'apps', DESKTOP_ICON_NAME + '.svg')] = desktop_icon_svg()
    for name, data in files.items():
        path = os.path.join(folder, 'hicolor', name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as out:
            out.write(data)


def main(folder):
    files = {
        'AQLogo.png': png(product_logo()),
        'OrvaLogo.png': png(maker_logo()),
        'Vertical.png': png(vertical_picture()),
        'AQLogo.bmp': bmp(product_logo()),
        'OrvaLogo.bmp': bmp(maker_logo()),
        'PlantWater.bmp': bmp(vertical_picture()),
        'LG4CDownloader.ico': ico([icon(16), icon(32), icon(48)]),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), 'wb') as out:
            out.write(data)


if __name__ == '__main__':
    here = os.path.join(os.path.dirname(__file__), '..')
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, 'assets'))
    write_desktop_icons(sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, 'packaging', 'linux', 'icons'))

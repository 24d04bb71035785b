#!/usr/bin/env python3
"""Draws the button pictures of the controls as small PNG files (run once; the PNGs are kept)."""
import struct
import zlib

N = 16


def png(path, pixels, w=N, h=N):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def canvas(w=N, h=N):
    return [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]


def inside(poly, x, y):
    c = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            c = not c
        j = i
    return c


def poly(img, pts, color):
    for y in range(len(img)):
        for x in range(len(img[0])):
            if inside(pts, x + 0.5, y + 0.5):
                img[y][x] = color


def rect(img, x0, y0, x1, y1, color):
    for y in range(y0, y1):
        for x in range(x0, x1):
            img[y][x] = color


NAVY = (0x1F, 0x3F, 0x8F, 255)
GREEN = (0x20, 0x90, 0x30, 255)
RED = (0xC0, 0x20, 0x20, 255)
DARK = (0x40, 0x40, 0x40, 255)
YELLOW = (0xE0, 0xB0, 0x20, 255)


def left(img, x):
    poly(img, [(x + 5, 3), (x + 5, 13), (x, 8)], NAVY)


def right(img, x):
    poly(img, [(x, 3), (x, 13), (x + 5, 8)], NAVY)


pics = {}
img = canvas(); rect(img, 3, 3, 5, 13, NAVY); left(img, 6); pics["dbn_PRIMERO"] = img
img = canvas(); left(img, 5); pics["dbn_ANTERIOR"] = img
img = canvas(); right(img, 6); pics["dbn_PROXIMO"] = img
img = canvas(); right(img, 5); rect(img, 11, 3, 13, 13, NAVY); pics["dbn_ULTIMO"] = img
img = canvas(); rect(img, 7, 3, 9, 13, GREEN); rect(img, 3, 7, 13, 9, GREEN); pics["dbn_INSERTAR"] = img
img = canvas(); rect(img, 3, 7, 13, 9, RED); pics["dbn_BORRAR"] = img
img = canvas()
# A dark rim round the yellow body, so that the pencil reads on a white face too.
poly(img, [(2, 14), (3, 9.5), (11, 1.5), (14.5, 5), (6.5, 13)], DARK)
poly(img, [(3, 13), (4, 10), (11, 3), (13, 5), (6, 12)], YELLOW)
poly(img, [(3, 13), (4, 10), (6, 12)], DARK)
pics["dbn_EDITAR"] = img
img = canvas(); poly(img, [(2, 8), (4, 6), (7, 9), (12, 3), (14, 5), (7, 12)], GREEN); pics["dbn_APLICAR"] = img
img = canvas()
poly(img, [(3, 5), (5, 3), (13, 11), (11, 13)], RED)
poly(img, [(11, 3), (13, 5), (5, 13), (3, 11)], RED)
pics["dbn_CANCELAR"] = img
img = canvas()
for y in range(N):
    for x in range(N):
        d = ((x - 7.5) ** 2 + (y - 7.5) ** 2) ** 0.5
        if 3.5 <= d <= 5.5 and not (x > 8 and y < 7):
            img[y][x] = GREEN
poly(img, [(9, 1), (14, 5), (9, 8)], GREEN)
pics["dbn_REFRESCAR"] = img
# The date button: a small calendar sheet.
img = canvas()
rect(img, 2, 3, 14, 14, (255, 255, 255, 255))
rect(img, 2, 3, 14, 6, (0x2F, 0x7C, 0xBB, 255))
for x in (2, 13):
    rect(img, x, 3, x + 1, 14, DARK)
rect(img, 2, 13, 14, 14, DARK)
for yy in (7, 10):
    for xx in (4, 7, 10):
        rect(img, xx, yy, xx + 2, yy + 2, DARK)
rect(img, 5, 1, 6, 4, DARK); rect(img, 10, 1, 11, 4, DARK)
pics["Fecha"] = img

# A light halo one pixel wide around every navigator picture, so that the navy arrows and the
# dark pencil tip stay readable on a dark desktop palette as well as on a light one (on a light
# button face the halo hardly shows).
HALO = (0xFF, 0xFF, 0xFF, 0xD0)


def halo(img):
    h, w = len(img), len(img[0])
    out = [row[:] for row in img]
    for y in range(h):
        for x in range(w):
            if img[y][x][3] != 0:
                continue
            near = any(
                0 <= y + dy < h and 0 <= x + dx < w and img[y + dy][x + dx][3] != 0
                for dy in (-1, 0, 1)
                for dx in (-1, 0, 1)
            )
            if near:
                out[y][x] = HALO
    return out


for name in list(pics):
    if name.startswith("dbn_"):
        pics[name] = halo(pics[name])

for name, pixels in pics.items():
    png(name + ".png", pixels)

# Background of the calendar window: a soft vertical gradient.
W, H = 64, 64
bg = [[(int(0xE8 - y * 0.4), int(0xEE - y * 0.3), 0xF8, 255) for _ in range(W)] for y in range(H)]
png("calendar_background.png", bg, W, H)

#!/usr/bin/env python3
"""Makes the BMP decoder's test files and the rows each must decode to.

Run from this folder: python3 make_fixtures.py. Writes NAME.bmp and
NAME.expect (the decoded rows, top row first, channels bytes a pixel) for
each case. The im_* files are written by ImageMagick's convert from a PPM,
PGM or PAM made here; the py_* files are packed here byte by byte, for the
header kinds and codings convert does not write. Deterministic: same bytes
on every run.
"""
import os
import struct
import subprocess

W, H = 7, 5  # odd width: every depth has row padding


def rgb(x, y):
    return ((x * 36) % 256, (y * 60 + 5) % 256, (x * y * 17 + 40) % 256)


PALETTE16 = [(i * 16, 255 - i * 16, (i * 37) % 256) for i in range(16)]


def index16(x, y):
    return (x + 3 * y) % 16


def scaled(k, bits):
    m = (1 << bits) - 1
    return (k * 255 + m // 2) // m


def write(name, data):
    with open(name, "wb") as f:
        f.write(bytes(data))


def expect(name, rows):
    write(name + ".expect", b"".join(bytes(r) for r in rows))


def file_header(size, offset):
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset)


def info_header(width, height, bits, compression=0, size_image=0, ppm=(0, 0), colours=0,
                size=40):
    return struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, size_image,
                       ppm[0], ppm[1], colours, 0)


def pad(row):
    row = bytes(row)
    return row + b"\0" * ((-len(row)) % 4)


def pack_bits(indices, bits):
    out, acc, n = bytearray(), 0, 0
    for i in indices:
        acc = (acc << bits) | i
        n += bits
        if n == 8:
            out.append(acc)
            acc, n = 0, 0
    if n:
        out.append(acc << (8 - n))
    return out


def bmp(info, table, rows, bottom_up=True, gap=b"", tail=b""):
    """rows: stored rows top first (already padded); table: palette or masks."""
    stored = list(reversed(rows)) if bottom_up else rows
    offset = 14 + len(info) + len(table) + len(gap)
    pixels = b"".join(stored)
    return file_header(offset + len(pixels) + len(tail), offset) + info + table + gap + pixels + tail


def palette_bytes(colours, entry=4):
    return b"".join(bytes((b, g, r) + ((0,) if entry == 4 else ())) for r, g, b in colours)


def colour_rows(index_of, palette, width=W, height=H):
    return [[c for x in range(width) for c in palette[index_of(x, y)]] for y in range(height)]


# ---------- ImageMagick ----------

def imagemagick():
    with open("ref_rgb.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(bytes(c for y in range(H) for x in range(W) for c in rgb(x, y)))
    subprocess.run(["convert", "ref_rgb.ppm", "BMP3:im_rgb24.bmp"], check=True)
    expect("im_rgb24", [[c for x in range(W) for c in rgb(x, y)] for y in range(H)])

    # 16 colours: convert writes an 8-bit palette, RLE8-coded when asked.
    with open("ref_pal.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(bytes(c for y in range(H) for x in range(W) for c in PALETTE16[index16(x, y)]))
    subprocess.run(["convert", "ref_pal.ppm", "-type", "Palette", "-compress", "RLE", "BMP3:im_rle8.bmp"],
                   check=True)
    expect("im_rle8", colour_rows(index16, PALETTE16))
    # -depth 4 makes convert write 4-bit indices, and also 4-bit colours: so
    # colours of whole multiples of 17.
    pal4 = [(i * 17, (15 - i) * 17, ((i * 7) % 16) * 17) for i in range(16)]
    with open("ref_pal4.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(bytes(c for y in range(H) for x in range(W) for c in pal4[index16(x, y)]))
    subprocess.run(["convert", "ref_pal4.ppm", "-type", "Palette", "-depth", "4", "BMP3:im_pal4.bmp"],
                   check=True)
    expect("im_pal4", colour_rows(index16, pal4))
    subprocess.run(["convert", "ref_pal.ppm", "-type", "Palette", "BMP2:im_core.bmp"], check=True)
    expect("im_core", colour_rows(index16, PALETTE16))

    grey = [[(x * 30 + y * 50) % 256 for x in range(W)] for y in range(H)]
    with open("ref_grey.pgm", "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (W, H))
        f.write(bytes(v for r in grey for v in r))
    subprocess.run(["convert", "ref_grey.pgm", "-type", "Palette", "-compress", "None",
                    "BMP3:im_grey8.bmp"], check=True)
    expect("im_grey8", grey)

    alpha = [[c for x in range(W) for c in rgb(x, y) + ((x * 40 + y * 10) % 256,)] for y in range(H)]
    with open("ref_rgba.pam", "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (W, H))
        f.write(bytes(v for r in alpha for v in r))
    subprocess.run(["convert", "ref_rgba.pam", "BMP:im_rgba32.bmp"], check=True)
    expect("im_rgba32", alpha)

    # 5-6-5: each source value is the least 8-bit value of its 5- or 6-bit
    # sample k, so truncating, rounding and shifting all store k; the decoder
    # gives k * 255 / max, rounded.
    def k565(x, y):
        return ((x * 5 + y) % 32, (x * 9 + y * 3) % 64, (x + y * 7) % 32)
    def least(k, bits):
        m = (1 << bits) - 1
        return (k * 255 + m - 1) // m
    with open("ref_565.ppm", "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H))
        f.write(bytes(least(k, b) for y in range(H) for x in range(W) for k, b in zip(k565(x, y), (5, 6, 5))))
    subprocess.run(["convert", "ref_565.ppm", "-define", "bmp:subtype=RGB565", "BMP:im_rgb565.bmp"],
                   check=True)
    expect("im_rgb565", [[scaled(k, b) for x in range(W) for k, b in zip(k565(x, y), (5, 6, 5))]
                         for y in range(H)])
    for name in ("ref_rgb.ppm", "ref_pal.ppm", "ref_pal4.ppm", "ref_grey.pgm", "ref_rgba.pam", "ref_565.ppm"):
        os.remove(name)


# ---------- packed here ----------

def packed():
    colour_pal16 = colour_rows(index16, PALETTE16)

    # OS/2 1.x core header: 16-bit sizes, 3-byte palette entries, 4 bits.
    core = struct.pack("<IHHHH", 12, W, H, 1, 4)
    rows = [pad(pack_bits([index16(x, y) for x in range(W)], 4)) for y in range(H)]
    write("py_core_pal4.bmp", bmp(core, palette_bytes(PALETTE16, 3), rows))
    expect("py_core_pal4", colour_pal16)

    # OS/2 2.x 64-byte header, 8 bits, 16 colours in the table.
    os2 = info_header(W, H, 8, colours=16, size=64) + b"\0" * 24
    rows = [pad([index16(x, y) for x in range(W)]) for y in range(H)]
    write("py_os2_pal8.bmp", bmp(os2, palette_bytes(PALETTE16), rows))
    expect("py_os2_pal8", colour_pal16)

    # 1 bit, two colours.
    two = [(10, 20, 30), (200, 150, 100)]
    rows = [pad(pack_bits([(x + y) % 2 for x in range(W)], 1)) for y in range(H)]
    write("py_pal1.bmp", bmp(info_header(W, H, 1, colours=2), palette_bytes(two), rows))
    expect("py_pal1", colour_rows(lambda x, y: (x + y) % 2, two))

    # 4 bits, top-down, pixel data 6 bytes after the palette.
    rows = [pad(pack_bits([index16(x, y) for x in range(W)], 4)) for y in range(H)]
    write("py_pal4_topdown_gap.bmp", bmp(info_header(W, -H, 4), palette_bytes(PALETTE16), rows,
                                         bottom_up=False, gap=b"\xAA" * 6))
    expect("py_pal4_topdown_gap", colour_pal16)

    # 24 bits, top-down.
    rows = [pad(bytes(c for x in range(W) for c in reversed(rgb(x, y)))) for y in range(H)]
    write("py_rgb24_topdown.bmp", bmp(info_header(W, -H, 24), b"", rows, bottom_up=False))
    expect("py_rgb24_topdown", [[c for x in range(W) for c in rgb(x, y)] for y in range(H)])

    # 16 bits BI_RGB: 5-5-5, the top bit set and ignored.
    def k555(x, y):
        return ((x * 4 + y) % 32, (x + y * 6) % 32, (x * y + 3) % 32)
    rows = [pad(b"".join(struct.pack("<H", 0x8000 | r << 10 | g << 5 | b) for r, g, b in
                         (k555(x, y) for x in range(W)))) for y in range(H)]
    write("py_rgb555.bmp", bmp(info_header(W, H, 16), b"", rows))
    expect("py_rgb555", [[scaled(k, 5) for x in range(W) for k in k555(x, y)] for y in range(H)])

    # 16 bits BI_BITFIELDS 5-6-5, the masks after a 40-byte header.
    def k565(x, y):
        return ((x * 3 + y) % 32, (x * 7 + y * 5) % 64, (x + y * 4) % 32)
    rows = [pad(b"".join(struct.pack("<H", r << 11 | g << 5 | b) for r, g, b in
                         (k565(x, y) for x in range(W)))) for y in range(H)]
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    write("py_rgb565_fields.bmp", bmp(info_header(W, H, 16, 3), masks, rows))
    expect("py_rgb565_fields", [[scaled(k, b) for x in range(W) for k, b in zip(k565(x, y), (5, 6, 5))]
                                for y in range(H)])

    # 32 bits BI_RGB: the fourth byte is not alpha.
    rows = [b"".join(bytes(tuple(reversed(rgb(x, y))) + (0x7F,)) for x in range(W)) for y in range(H)]
    write("py_rgbx32.bmp", bmp(info_header(W, H, 32), b"", rows))
    expect("py_rgbx32", [[c for x in range(W) for c in rgb(x, y)] for y in range(H)])

    # 32 bits, 56-byte header with masks A R G B from the top byte down.
    def argb(x, y):
        return rgb(x, y) + ((x * 40 + y * 10 + 1) % 256,)
    rows = [b"".join(struct.pack("<I", a << 24 | r << 16 | g << 8 | b) for r, g, b, a in
                     (argb(x, y) for x in range(W))) for y in range(H)]
    v3 = info_header(W, H, 32, 3, size=56) + struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000)
    write("py_argb_v3.bmp", bmp(v3, b"", rows))
    expect("py_argb_v3", [[c for x in range(W) for c in argb(x, y)] for y in range(H)])

    # BI_ALPHABITFIELDS after a 40-byte header: alpha in the low byte.
    rows = [b"".join(struct.pack("<I", r << 24 | g << 16 | b << 8 | a) for r, g, b, a in
                     (argb(x, y) for x in range(W))) for y in range(H)]
    masks = struct.pack("<IIII", 0xFF000000, 0xFF0000, 0xFF00, 0xFF)
    write("py_rgba_alphafields.bmp", bmp(info_header(W, H, 32, 6), masks, rows))
    expect("py_rgba_alphafields", [[c for x in range(W) for c in argb(x, y)] for y in range(H)])

    # V4 header, 10-10-10-2.
    def k1010102(x, y):
        return ((x * 150 + y * 7) % 1024, (x * 3 + y * 200) % 1024, (x * y * 41) % 1024, (x + y) % 4)
    rows = [b"".join(struct.pack("<I", a << 30 | r << 20 | g << 10 | b) for r, g, b, a in
                     (k1010102(x, y) for x in range(W))) for y in range(H)]
    v4 = (info_header(W, H, 32, 3, size=108) +
          struct.pack("<IIII", 0x3FF00000, 0x000FFC00, 0x3FF, 0xC0000000) + b"sRGB"[::-1] + b"\0" * 48)
    write("py_rgb10a2_v4.bmp", bmp(v4, b"", rows))
    expect("py_rgb10a2_v4", [[scaled(k, b) for x in range(W) for k, b in
                              zip(k1010102(x, y), (10, 10, 10, 2))] for y in range(H)])

    # V5 with an alpha mask but alpha 0 everywhere: read as opaque RGB.
    rows = [b"".join(bytes(tuple(reversed(rgb(x, y))) + (0,)) for x in range(W)) for y in range(H)]
    v5 = (info_header(W, H, 32, 3, size=124) +
          struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + b"sRGB"[::-1] + b"\0" * 48 +
          struct.pack("<IIII", 4, 0, 0, 0))
    write("py_alpha_zero_v5.bmp", bmp(v5, b"", rows))
    expect("py_alpha_zero_v5", [[c for x in range(W) for c in rgb(x, y)] for y in range(H)])

    # V5, 24 bits, embedded profile after the pixels, 72 x 144 dpi as pixels a metre.
    profile = bytes((i * 7 + 3) % 256 for i in range(300))
    rows = [pad(bytes(c for x in range(W) for c in reversed(rgb(x, y)))) for y in range(H)]
    offset = 14 + 124
    stride = len(rows[0])
    v5 = (info_header(W, H, 24, 0, stride * H, (2835, 5669), size=124) + b"\0" * 16 +
          b"MBED"[::-1] + b"\0" * 48 + struct.pack("<IIII", 4, offset + stride * H - 14, len(profile), 0))
    write("py_v5_icc.bmp", bmp(v5, b"", rows, tail=profile))
    write("py_v5_icc.icc", profile)
    expect("py_v5_icc", [[c for x in range(W) for c in rgb(x, y)] for y in range(H)])

    # RLE8 on 7 x 4: runs, absolute runs (odd: padded), a delta over unwritten
    # pixels, end of line, end of bitmap. Z: never written, black.
    Z = None
    pal12 = [(i * 20 + 5, 200 - i * 15, (i * 53) % 256) for i in range(12)]
    rle8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 1, 5, 0, 0,        # bottom row, EOL
                  0, 5, 6, 7, 8, 9, 10, 0, 0, 2, 1, 1,       # absolute 5 + pad, delta (1, 1)
                  1, 11, 0, 0,                               # one pixel at x 6, EOL
                  7, 2, 0, 1])                               # top row, end of bitmap
    grid8 = [[2] * 7, [Z] * 6 + [11], [6, 7, 8, 9, 10, Z, Z], [1, 1, 1, 2, 3, 4, 5]]  # top row first
    write("py_rle8.bmp", bmp(info_header(7, 4, 8, 1, len(rle8), colours=12), palette_bytes(pal12),
                             [rle8], bottom_up=False))
    expect("py_rle8", [[c for i in r for c in ((0, 0, 0) if i is Z else pal12[i])] for r in grid8])

    # RLE4 on 7 x 4: alternating runs, absolute runs of 3 and 5 indices,
    # a delta up a row, no end of line before the end of bitmap.
    rle4 = bytes([4, 0x12, 0, 3, 0x34, 0x50, 0, 0,                # 1 2 1 2 | 3 4 5, EOL
                  0, 5, 0x67, 0x89, 0xA0, 0, 1, 0xB0, 1, 0x3F, 0, 0,  # 6..10 + pad | 11 | 3, EOL
                  0, 2, 2, 1,                                       # delta (2, 1)
                  3, 0x45, 0, 1])                                   # 4 5 4, end of bitmap
    grid4 = [[Z, Z, 4, 5, 4, Z, Z], [Z] * 7, [6, 7, 8, 9, 10, 11, 3], [1, 2, 1, 2, 3, 4, 5]]
    write("py_rle4.bmp", bmp(info_header(7, 4, 4, 2, len(rle4), colours=16), palette_bytes(PALETTE16),
                             [rle4], bottom_up=False))
    expect("py_rle4", [[c for i in r for c in ((0, 0, 0) if i is Z else PALETTE16[i])] for r in grid4])


if __name__ == "__main__":
    imagemagick()
    packed()

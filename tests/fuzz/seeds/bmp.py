import os, struct, sys
from common import *

BI_RGB, BI_RLE8, BI_RLE4, BI_BITFIELDS, BI_ALPHABITFIELDS = 0, 1, 2, 3, 6

def stride(w, bpp): return ((w * bpp + 31) // 32) * 4

def pack_rows(w, h, bpp, pixel, top_down=False):
    # pixel(x, y) -> int value of `bpp` bits (<= 8: index; 16/32: word; 24: (b,g,r)).
    rows = []
    for y in range(h):
        out = bytearray()
        if bpp < 8:
            acc = 0; n = 0
            for x in range(w):
                acc = (acc << bpp) | pixel(x, y); n += bpp
                if n == 8: out.append(acc); acc = 0; n = 0
            if n: out.append(acc << (8 - n))
        elif bpp == 8: out += bytes(pixel(x, y) for x in range(w))
        elif bpp == 16: out += b''.join(struct.pack('<H', pixel(x, y)) for x in range(w))
        elif bpp == 24: out += b''.join(bytes(pixel(x, y)) for x in range(w))
        elif bpp == 32: out += b''.join(struct.pack('<I', pixel(x, y)) for x in range(w))
        out += bytes(stride(w, bpp) - len(out))
        rows.append(bytes(out))
    if not top_down: rows.reverse()
    return b''.join(rows)

def info_header(size, w, h, bpp, compression=BI_RGB, image_size=0, xppm=0, yppm=0, used=0,
                masks=None, v4extra=None, v5=None):
    hdr = struct.pack('<IiiHHIIiiII', size, w, h, 1, bpp, compression, image_size, xppm, yppm, used, 0)
    if size > 40 and size != 64:
        m = list(masks or (0, 0, 0, 0))
        hdr += struct.pack('<III', *m[:3])
        if size >= 56: hdr += struct.pack('<I', m[3])
        if size >= 108:
            hdr += struct.pack('<I', 0x73524742)  # 'sRGB' colour space
            hdr += b'\0' * 36 + b'\0' * 12         # endpoints, gamma
        if size >= 124:
            intent, pdata, psize = v5 or (4, 0, 0)
            cs = 0x4D424544 if psize else 0x73524742
            hdr = hdr[:108 - 52] if False else hdr
            hdr = hdr[:56] + struct.pack('<I', cs) + hdr[60:]
            hdr += struct.pack('<IIII', intent, pdata, psize, 0)
    elif size == 64:
        hdr += struct.pack('<HHHHIIII', 0, 0, 0, 0, 0, 0, 0, 0)  # OS/2 2.x extra fields
    assert len(hdr) == size, (size, len(hdr))
    return hdr

def bmp(info, palette=b'', pixels=b'', gap=0, tail=b''):
    off = 14 + len(info) + len(palette) + gap
    body = info + palette + bytes(gap) + pixels + tail
    return b'BM' + struct.pack('<IHHI', 14 + len(body), 0, 0, off) + body

def palette(n, grey=False, core=False):
    out = bytearray()
    for i in range(n):
        if grey: r = g = b = i * 255 // max(1, n - 1)
        else: r, g, b = (i * 53) & 255, (i * 97 + 30) & 255, (255 - i * 31) & 255
        out += bytes([b, g, r]) if core else bytes([b, g, r, 0])
    return bytes(out)

def rle8(w, h):
    # Each row: an encoded run, an absolute run (odd length: padded), then EOL;
    # one row skipped with a delta; ends with EOB.
    out = bytearray()
    for y in range(h):
        if y == 2:
            out += bytes([0, 2, 0, 1])  # delta: down one row
            continue
        out += bytes([3, y % 8])                      # three pixels of index y % 8
        absolute = [(x + y) % 8 for x in range(3, w)]
        out += bytes([0, len(absolute)]) + bytes(absolute)
        if len(absolute) % 2: out.append(0)
        out += bytes([0, 0])                          # end of line
    out += bytes([0, 1])
    return bytes(out)

def rle4(w, h):
    out = bytearray()
    for y in range(h):
        if y == 1:
            out += bytes([0, 2, 2, 0])  # delta: right two, stay on the row
            rest = w - 2
        else:
            rest = w
        out += bytes([2, ((y % 8) << 4) | ((y + 1) % 8)])
        absolute = [(x * 3 + y) % 16 for x in range(rest - 2)]
        if len(absolute) >= 3:
            packed = bytearray()
            for i in range(0, len(absolute), 2):
                hi = absolute[i]; lo = absolute[i + 1] if i + 1 < len(absolute) else 0
                packed.append((hi << 4) | lo)
            out += bytes([0, len(absolute)]) + packed
            if len(packed) % 2: out.append(0)
        out += bytes([0, 0])
    out += bytes([0, 1])
    return bytes(out)

def seeds():
    w, h = W, H
    s = {}
    idx = lambda n: (lambda x, y: (x + 2 * y) % n)
    bgr = lambda x, y: (pattern(x, y, 2), pattern(x, y, 1), pattern(x, y, 0))
    px555 = lambda x, y: ((pattern(x, y, 0) >> 3) << 10) | ((pattern(x, y, 1) >> 3) << 5) | (pattern(x, y, 2) >> 3)
    px565 = lambda x, y: ((pattern(x, y, 0) >> 3) << 11) | ((pattern(x, y, 1) >> 2) << 5) | (pattern(x, y, 2) >> 3)
    px4444 = lambda x, y: ((pattern(x, y, 3) >> 4) << 12) | ((pattern(x, y, 0) >> 4) << 8) | ((pattern(x, y, 1) >> 4) << 4) | (pattern(x, y, 2) >> 4)
    bgrx = lambda x, y: (pattern(x, y, 0) << 16) | (pattern(x, y, 1) << 8) | pattern(x, y, 2) | (0x5A << 24)
    bgra = lambda x, y: (pattern(x, y, 3) << 24) | (pattern(x, y, 0) << 16) | (pattern(x, y, 1) << 8) | pattern(x, y, 2)
    px1010102 = lambda x, y: ((x * 7) & 3) << 30 | (pattern(x, y, 0) * 4) << 20 | (pattern(x, y, 1) * 4 + 3) << 10 | (pattern(x, y, 2) * 4)
    ARGB = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)

    # Core header (OS/2 1.x): 3-byte palette entries, 16-bit sizes.
    def core(bpp, pal, pixfn, n=0):
        hdr = struct.pack('<IHHHH', 12, w, h, 1, bpp)
        return bmp(hdr, pal, pack_rows(w, h, bpp, pixfn))
    s['core_1bit'] = core(1, palette(2, core=True), idx(2))
    s['core_4bit'] = core(4, palette(16, core=True), idx(16))
    s['core_8bit'] = core(8, palette(256, core=True), idx(256))
    s['core_24bit'] = core(24, b'', bgr)

    s['info_1bit'] = bmp(info_header(40, w, h, 1), palette(2), pack_rows(w, h, 1, idx(2)))
    s['info_4bit_used_6'] = bmp(info_header(40, w, h, 4, used=6), palette(6), pack_rows(w, h, 4, idx(6)))
    s['info_8bit_used_12'] = bmp(info_header(40, w, h, 8, used=12), palette(12), pack_rows(w, h, 8, idx(12)))
    s['info_8bit_grey_palette'] = bmp(info_header(40, w, h, 8), palette(256, grey=True), pack_rows(w, h, 8, lambda x, y: pattern(x, y, 0)))
    s['info_16bit_555'] = bmp(info_header(40, w, h, 16), b'', pack_rows(w, h, 16, px555))
    s['info_16bit_565_bitfields'] = bmp(info_header(40, w, h, 16, BI_BITFIELDS), struct.pack('<III', 0xF800, 0x07E0, 0x001F), pack_rows(w, h, 16, px565))
    s['info_24bit'] = bmp(info_header(40, 16, 9, 24, xppm=2835, yppm=2835), b'', pack_rows(16, 9, 24, bgr))
    s['info_24bit_top_down'] = bmp(info_header(40, w, -h, 24), b'', pack_rows(w, h, 24, bgr, top_down=True))
    s['info_8bit_top_down'] = bmp(info_header(40, w, -h, 8, used=8), palette(8), pack_rows(w, h, 8, idx(8), top_down=True))
    s['info_24bit_gap_before_pixels'] = bmp(info_header(40, w, h, 24), b'', pack_rows(w, h, 24, bgr), gap=10)
    s['info_32bit_rgb'] = bmp(info_header(40, w, h, 32), b'', pack_rows(w, h, 32, bgrx))
    s['info_32bit_bitfields'] = bmp(info_header(40, w, h, 32, BI_BITFIELDS), struct.pack('<III', *ARGB[:3]), pack_rows(w, h, 32, bgrx))
    s['info_32bit_alphabitfields'] = bmp(info_header(40, w, h, 32, BI_ALPHABITFIELDS), struct.pack('<IIII', *ARGB), pack_rows(w, h, 32, bgra))
    s['info_32bit_1010102'] = bmp(info_header(40, w, h, 32, BI_BITFIELDS), struct.pack('<III', 0x3FF00000, 0x000FFC00, 0x000003FF), pack_rows(w, h, 32, px1010102))
    s['info_rle8'] = bmp(info_header(40, 11, h, 8, BI_RLE8, image_size=len(rle8(11, h)), used=8), palette(8), rle8(11, h))
    s['info_rle4'] = bmp(info_header(40, 11, h, 4, BI_RLE4, image_size=len(rle4(11, h)), used=16), palette(16), rle4(11, h))
    s['info_rle8_early_end'] = bmp(info_header(40, 11, h, 8, BI_RLE8, used=8), palette(8), bytes([5, 1, 0, 1]))
    s['os2_64_24bit'] = bmp(info_header(64, w, h, 24), b'', pack_rows(w, h, 24, bgr))
    s['v2_52_16bit_565'] = bmp(info_header(52, w, h, 16, BI_BITFIELDS, masks=(0xF800, 0x07E0, 0x001F, 0)), b'', pack_rows(w, h, 16, px565))
    s['v3_56_16bit_4444_alpha'] = bmp(info_header(56, w, h, 16, BI_BITFIELDS, masks=(0x0F00, 0x00F0, 0x000F, 0xF000)), b'', pack_rows(w, h, 16, px4444))
    s['v3_56_32bit_alpha'] = bmp(info_header(56, w, h, 32, BI_BITFIELDS, masks=ARGB), b'', pack_rows(w, h, 32, bgra))
    s['v4_108_32bit_alpha'] = bmp(info_header(108, w, h, 32, BI_BITFIELDS, masks=ARGB), b'', pack_rows(w, h, 32, bgra))
    s['v4_108_24bit'] = bmp(info_header(108, w, h, 24), b'', pack_rows(w, h, 24, bgr))
    s['v5_124_32bit_alpha'] = bmp(info_header(124, w, h, 32, BI_BITFIELDS, masks=ARGB, xppm=3780, yppm=3780), b'', pack_rows(w, h, 32, bgra))
    s['v5_124_32bit_alpha_all_zero'] = bmp(info_header(124, w, h, 32, BI_BITFIELDS, masks=ARGB), b'', pack_rows(w, h, 32, bgrx := (lambda x, y: bgra(x, y) & 0xFFFFFF)))
    # V5 with an embedded ICC profile after the pixels; its offset counts from the info header.
    pixels = pack_rows(w, h, 32, bgra)
    profile = icc_profile()
    pdata = 124 + len(pixels)
    s['v5_124_32bit_alpha_icc'] = bmp(info_header(124, w, h, 32, BI_BITFIELDS, masks=ARGB, v5=(4, pdata, len(profile))), b'', pixels, tail=profile)
    pixels = pack_rows(w, h, 24, bgr)
    pdata = 124 + len(pixels)
    s['v5_124_24bit_icc'] = bmp(info_header(124, w, h, 24, v5=(4, pdata, len(profile))), b'', pixels, tail=profile)
    s['v5_124_8bit_grey_top_down'] = bmp(info_header(124, w, -h, 8), palette(256, grey=True), pack_rows(w, h, 8, lambda x, y: pattern(x, y, 1), top_down=True))
    s['info_1x1_24bit'] = bmp(info_header(40, 1, 1, 24), b'', pack_rows(1, 1, 24, bgr))
    return s

if __name__ == '__main__':
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        open(os.path.join(out, name + '.bmp'), 'wb').write(data)

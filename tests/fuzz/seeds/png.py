import os, struct, zlib, sys
from common import *

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

SIG = b'\x89PNG\r\n\x1a\n'
CH = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}

def sample_rows(w, h, colour, depth):
    # Raw scanlines (without filter bytes) of a pattern at this depth.
    ch = CH[colour]
    rows = []
    for y in range(h):
        if depth < 8:
            bits = []
            for x in range(w):
                v = pattern(x, y, 0) >> (8 - depth)
                if colour == 3: v = (x + y) % min(1 << depth, 6)
                bits.append(v)
            out = bytearray()
            acc = 0; n = 0
            for v in bits:
                acc = (acc << depth) | v; n += depth
                if n == 8: out.append(acc); acc = 0; n = 0
            if n: out.append(acc << (8 - n))
            rows.append(bytes(out))
        else:
            out = bytearray()
            for x in range(w):
                for c in range(ch):
                    v = pattern(x, y, c)
                    if colour == 3: v = (x + y) % 6
                    if depth == 16: out += struct.pack('>H', (v * 257 + (x ^ y)) & 0xFFFF)
                    else: out.append(v)
            rows.append(bytes(out))
    return rows

def filtered(rows, bpp, filters=(0, 1, 2, 3, 4)):
    out = bytearray()
    prev = bytes(len(rows[0]))
    for i, r in enumerate(rows):
        f = filters[i % len(filters)]
        line = bytearray()
        for j in range(len(r)):
            a = r[j - bpp] if j >= bpp else 0
            b = prev[j]
            c = prev[j - bpp] if j >= bpp else 0
            if f == 0: p = 0
            elif f == 1: p = a
            elif f == 2: p = b
            elif f == 3: p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line.append((r[j] - p) & 0xFF)
        out.append(f); out += line
        prev = r
    return bytes(out)

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

def png(w, h, colour, depth, interlace=0, before=(), after=(), plte=None, trns=None, idat_split=0, level=9):
    ch = CH[colour]
    bpp = max(1, ch * depth // 8)
    body = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, interlace))
    for c in before: body += c
    if plte is not None: body += chunk(b'PLTE', plte)
    if trns is not None: body += chunk(b'tRNS', trns)
    if interlace:
        data = b''
        for (x0, y0, dx, dy) in ADAM7:
            pw = (w - x0 + dx - 1) // dx
            ph = (h - y0 + dy - 1) // dy
            if pw <= 0 or ph <= 0: continue
            full = sample_rows(w, h, colour, depth)
            # Pass pixels taken from the same pattern, recomputed at pass positions.
            rows = []
            for py in range(ph):
                y = y0 + py * dy
                sub = sample_rows_at(w, colour, depth, y, [x0 + px * dx for px in range(pw)])
                rows.append(sub)
            data += filtered(rows, bpp)
    else:
        data = filtered(sample_rows(w, h, colour, depth), bpp)
    z = zlib.compress(data, level)
    if idat_split:
        parts = [z[i:i + idat_split] for i in range(0, len(z), idat_split)]
        for p in parts: body += chunk(b'IDAT', p)
    else:
        body += chunk(b'IDAT', z)
    for c in after: body += c
    return SIG + body + chunk(b'IEND', b'')

def sample_rows_at(w, colour, depth, y, xs):
    ch = CH[colour]
    if depth < 8:
        out = bytearray(); acc = 0; n = 0
        for x in xs:
            v = pattern(x, y, 0) >> (8 - depth)
            if colour == 3: v = (x + y) % min(1 << depth, 6)
            acc = (acc << depth) | v; n += depth
            if n == 8: out.append(acc); acc = 0; n = 0
        if n: out.append(acc << (8 - n))
        return bytes(out)
    out = bytearray()
    for x in xs:
        for c in range(ch):
            v = pattern(x, y, c)
            if colour == 3: v = (x + y) % 6
            if depth == 16: out += struct.pack('>H', (v * 257 + (x ^ y)) & 0xFFFF)
            else: out.append(v)
    return bytes(out)

PAL = bytes([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 200, 100, 50])

def text(k, t): return chunk(b'tEXt', k + b'\0' + t)
def ztxt(k, t): return chunk(b'zTXt', k + b'\0\0' + zlib.compress(t))
def itxt(k, t, comp=0, lang=b'', tk=b''):
    payload = zlib.compress(t) if comp else t
    return chunk(b'iTXt', k + b'\0' + bytes([comp, 0]) + lang + b'\0' + tk + b'\0' + payload)
def phys(x, y, unit): return chunk(b'pHYs', struct.pack('>IIB', x, y, unit))
def iccp(profile, name=b'seed'): return chunk(b'iCCP', name + b'\0\0' + zlib.compress(profile, 0))
def exif(data): return chunk(b'eXIf', data)

def seeds():
    s = {}
    for d in (1, 2, 4, 8, 16):
        s['grey_%dbit' % d] = png(W, H, 0, d)
    s['grey_alpha_8bit'] = png(W, H, 4, 8)
    s['grey_alpha_16bit'] = png(W, H, 4, 16)
    s['rgb_8bit'] = png(16, 9, 2, 8)
    s['rgb_16bit'] = png(W, H, 2, 16)
    s['rgba_8bit'] = png(W, H, 6, 8)
    s['rgba_16bit'] = png(W, H, 6, 16)
    for d in (1, 2, 4, 8):
        n = min(1 << d, 6)
        s['palette_%dbit' % d] = png(W, H, 3, d, plte=PAL[:3 * n])
    s['palette_trns'] = png(W, H, 3, 8, plte=PAL, trns=bytes([0, 128, 255]))
    s['grey_colour_key'] = png(W, H, 0, 8, trns=struct.pack('>H', pattern(0, 0, 0)))
    s['grey_16bit_colour_key'] = png(W, H, 0, 16, trns=struct.pack('>H', pattern(0, 0, 0) * 257))
    s['rgb_colour_key'] = png(W, H, 2, 8, trns=struct.pack('>HHH', pattern(1, 1, 0), pattern(1, 1, 1), pattern(1, 1, 2)))
    s['interlaced_rgb'] = png(16, 9, 2, 8, interlace=1)
    s['interlaced_grey_1bit'] = png(W, H, 0, 1, interlace=1)
    s['interlaced_rgba_16bit'] = png(W, H, 6, 16, interlace=1)
    s['interlaced_palette_4bit'] = png(W, H, 3, 4, interlace=1, plte=PAL)
    s['interlaced_1x1'] = png(1, 1, 2, 8, interlace=1)
    s['rgb_1x1'] = png(1, 1, 2, 8)
    s['rgb_iccp'] = png(W, H, 2, 8, before=[iccp(icc_profile())])
    s['grey_iccp'] = png(W, H, 0, 8, before=[iccp(icc_profile(b'GRAY'))])
    s['rgb_exif_orientation6'] = png(W, H, 2, 8, before=[exif(exif_tiff(6))])
    s['rgba_exif_after_idat'] = png(W, H, 6, 8, after=[exif(exif_tiff_le(3))])
    s['rgb_text_chunks'] = png(W, H, 2, 8, before=[text(b'Title', b'seed'), ztxt(b'Comment', b'compressed text ' * 4),
                                                  itxt(b'Description', 'UTF-8 \u00e9\u65e5'.encode(), 0, b'fr', b'D\xc3\xa9'),
                                                  itxt(b'Author', b'compressed international ' * 3, 1)],
                               after=[text(b'Software', b'after the pixels')])
    s['rgb_xmp'] = png(W, H, 2, 8, before=[itxt(b'XML:com.adobe.xmp', XMP)])
    s['rgb_phys_metre'] = png(W, H, 2, 8, before=[phys(2835, 2835, 1)])
    s['rgb_phys_ratio_only'] = png(W, H, 2, 8, before=[phys(2, 3, 0)])
    s['rgb_all_metadata'] = png(W, H, 2, 8, before=[iccp(icc_profile()), exif(exif_tiff(6)), phys(3780, 3780, 1),
                                                    itxt(b'XML:com.adobe.xmp', XMP), text(b'Comment', b'all of it')])
    s['rgb_split_idat'] = png(16, 9, 2, 8, idat_split=7)
    s['rgb_empty_idat_between'] = png(W, H, 2, 8).replace(b'IEND', b'IEND')  # placeholder replaced below
    base = png(W, H, 2, 8)
    i = base.index(b'IDAT') - 4
    s['rgb_empty_idat_between'] = base[:i] + chunk(b'IDAT', b'') + base[i:]
    s['rgb_gama_chrm_srgb_sbit'] = png(W, H, 2, 8, before=[chunk(b'gAMA', struct.pack('>I', 45455)),
                                                           chunk(b'cHRM', struct.pack('>8I', 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000)),
                                                           chunk(b'sBIT', bytes([5, 6, 5])), chunk(b'bKGD', struct.pack('>HHH', 1, 2, 3))])
    s['palette_private_chunk'] = png(W, H, 3, 8, plte=PAL, before=[chunk(b'prVt', b'private ancillary')])
    s['rgb_stored_deflate'] = png(W, H, 2, 8, level=0)
    return s

if __name__ == '__main__':
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        open(os.path.join(out, name + '.png'), 'wb').write(data)

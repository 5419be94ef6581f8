#!/usr/bin/env python3
"""An independent PNG decoder (standard library only) over the encoder's files.

    png_check.py FOLDER

FOLDER/good/NAME.png must decode to NAME.raw byte for byte: chunks walked
with their CRCs checked, IHDR as the encoder writes it (8-bit, not
interlaced), the IDATs one run, inflated by zlib as a single stream (its
Adler-32 checked, nothing after it), the five filters undone. NAME ends in
-lLEVEL; at level 0 every row must be unfiltered. FOLDER/bad/NAME.png must
each be rejected, which shows the checks can fail.
"""
import os
import struct
import sys
import zlib

CHANNELS_OF_COLOR_TYPE = {0: 1, 4: 2, 2: 3, 6: 4}


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("no PNG signature")
    at = 8
    while at < len(data):
        if at + 12 > len(data):
            raise ValueError("truncated chunk at %d" % at)
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            raise ValueError("truncated %s chunk" % kind)
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("CRC error in %s" % kind.decode("latin-1"))
        yield kind, body
        at += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(filtered, width, height, bpp):
    stride = width * bpp
    if len(filtered) != height * (stride + 1):
        raise ValueError("%d bytes of image data, expected %d" % (len(filtered), height * (stride + 1)))
    previous = bytearray(stride)
    out = bytearray()
    types = []
    for y in range(height):
        start = y * (stride + 1)
        kind = filtered[start]
        row = bytearray(filtered[start + 1:start + 1 + stride])
        types.append(kind)
        if kind == 0:
            pass
        elif kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + previous[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                upper_left = previous[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + paeth(left, previous[i], upper_left)) & 0xFF
        else:
            raise ValueError("filter type %d in row %d" % (kind, y))
        out += row
        previous = row
    return bytes(out), types


def check(png_path, raw_path, level):
    """None when the file decodes to the raw pixels, else why not."""
    try:
        with open(png_path, "rb") as f:
            data = f.read()
        with open(raw_path, "rb") as f:
            raw = f.read()
        found = list(chunks(data))
        kinds = [kind for kind, _ in found]
        if kinds[0] != b"IHDR" or kinds[-1] != b"IEND":
            return "chunks do not run from IHDR to IEND"
        idats = [i for i, kind in enumerate(kinds) if kind == b"IDAT"]
        if not idats or idats != list(range(idats[0], idats[-1] + 1)):
            return "the IDAT chunks are not one run"
        width, height, depth, color, method, filters, interlace = struct.unpack(">IIBBBBB", found[0][1])
        if depth != 8 or color not in CHANNELS_OF_COLOR_TYPE or method or filters or interlace:
            return "unexpected IHDR %r" % (found[0][1],)
        stream = b"".join(found[i][1] for i in idats)
        if len(stream) < 6 or (stream[0] * 256 + stream[1]) % 31 or stream[0] != 0x78:
            return "not a zlib header for deflate with a 32 KiB window"
        inflater = zlib.decompressobj()
        filtered = inflater.decompress(stream)
        if not inflater.eof or inflater.unused_data:
            return "the image data is not exactly one zlib stream"
        pixels, types = unfilter(filtered, width, height, CHANNELS_OF_COLOR_TYPE[color])
        if level == 0 and any(types):
            return "a filtered row in a stored image"
        if pixels != raw:
            differs = next(i for i in range(min(len(pixels), len(raw))) if pixels[i] != raw[i]) \
                if len(pixels) == len(raw) else -1
            return "pixels differ from the raw file (at byte %d)" % differs
        return None
    except (ValueError, zlib.error, struct.error, OSError, IndexError) as failure:
        return str(failure)


def level_of(name):
    return int(name.rsplit("-l", 1)[1]) if "-l" in name else -1


def main():
    if len(sys.argv) != 2:
        print("usage: png_check.py FOLDER", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    passed = failed = 0
    for group, must_pass in (("good", True), ("bad", False)):
        path = os.path.join(folder, group)
        names = sorted(n[:-4] for n in os.listdir(path) if n.endswith(".png"))
        if not names:
            print("no PNG files in %s" % path)
            failed += 1
        for name in names:
            why = check(os.path.join(path, name + ".png"), os.path.join(path, name + ".raw"), level_of(name))
            ok = (why is None) == must_pass
            passed += ok
            failed += not ok
            verdict = "ok" if ok else "FAIL"
            said = "decodes to its pixels" if why is None else "rejected: " + why
            print("%s %s/%s: %s" % (verdict, group, name, said))
    print("png_check: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes gain_map_iptc_makers.jpg: the fuzz corpus's baseline_420.jpg with
an MPF index (APP2), IPTC (APP13), an extended XMP piece (APP1), a maker's
APP3 and Ducky (APP12) and FlashPix (APP2) segments after its JFIF, and
the corpus's grey.jpg after its end as the MPF's second image.

    make_gain_map_iptc_makers.py SOURCE_DIR OUTPUT
"""
import struct
import sys

src_dir, output = sys.argv[1], sys.argv[2]
corpus = src_dir + "/tests/fuzz/corpus/file_roundtrip/"
primary = open(corpus + "baseline_420.jpg", "rb").read()
second = open(corpus + "grey.jpg", "rb").read()


def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data


def mpf(primary_size, second_size, second_offset):
    d = b"MPF\0" + b"II\x2a\x00\x08\x00\x00\x00" + struct.pack("<H", 3)
    d += struct.pack("<HHI", 0xB000, 7, 4) + b"0100"
    d += struct.pack("<HHII", 0xB001, 4, 1, 2)
    d += struct.pack("<HHII", 0xB002, 7, 32, 8 + 2 + 36 + 4) + struct.pack("<I", 0)
    d += struct.pack("<IIIHH", 0x20030000, primary_size, 0, 0, 0)
    d += struct.pack("<IIIHH", 0, second_size, second_offset, 0, 0)
    return d


iim = b"\x1c\x02\x78\x00\x07Caption" + b"\x1c\x02\x19\x00\x04boat" + b"\x1c\x02\x74\x00\x04(c) "
iptc = b"Photoshop 3.0\0" + b"8BIM\x04\x04\x00\x00" + struct.pack(">I", len(iim)) + iim
extended = (b"http://ns.adobe.com/xmp/extension/\0" + b"0123456789ABCDEF" * 2 + struct.pack(">II", 10, 0)
            + b"<x:ext/>xx")
others = (segment(0xED, iptc) + segment(0xE1, extended) + segment(0xE3, b"Meta\0\1\2")
          + segment(0xEC, b"Ducky\0\1\0\4\0\0\0\x50") + segment(0xE2, b"FPXR\0\0\1"))
assert primary[2:4] == b"\xff\xe0"
at = 4 + struct.unpack(">H", primary[4:6])[0]  # after the JFIF segment
index_length = len(segment(0xE2, mpf(0, 0, 0)))
size = len(primary) + index_length + len(others)
tiff = at + 8  # the index's TIFF header: after FF E2, the length and "MPF\0"
index = segment(0xE2, mpf(size, len(second), size - tiff))
open(output, "wb").write(primary[:at] + index + others + primary[at:] + second)

import os, struct, subprocess, sys
from common import *

def ppm(w, h, grey=False):
    if grey:
        data = bytes(pattern(x, y, 0) for y in range(h) for x in range(w))
        return b'P5 %d %d 255\n' % (w, h) + data
    data = bytes(pattern(x, y, c) for y in range(h) for x in range(w) for c in range(3))
    return b'P6 %d %d 255\n' % (w, h) + data

def cjpeg(args, w=16, h=9, grey=False):
    return subprocess.run(['cjpeg'] + args, input=ppm(w, h, grey), stdout=subprocess.PIPE, check=True).stdout

def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack('>H', len(payload) + 2) + payload

def after_soi(jpeg, segments, drop_jfif=False):
    rest = jpeg[2:]
    if drop_jfif and rest[:2] == b'\xff\xe0':
        n = struct.unpack('>H', rest[2:4])[0]
        rest = rest[2 + n:]
    return jpeg[:2] + b''.join(segments) + rest

def jfif(unit, x, y):
    return segment(0xE0, b'JFIF\0' + bytes([1, 2, unit]) + struct.pack('>HH', x, y) + b'\0\0')

def icc_segments(profile, chunk=0):
    size = chunk or len(profile)
    parts = [profile[i:i + size] for i in range(0, len(profile), size)]
    return [segment(0xE2, b'ICC_PROFILE\0' + bytes([i + 1, len(parts)]) + p) for i, p in enumerate(parts)]

def seeds():
    s = {}
    s['baseline_444'] = cjpeg(['-sample', '1x1'])
    s['baseline_422'] = cjpeg(['-sample', '2x1'])
    s['baseline_420'] = cjpeg(['-sample', '2x2'], w=17, h=11)
    s['baseline_440'] = cjpeg(['-sample', '1x2'])
    s['baseline_411'] = cjpeg(['-sample', '4x1'], w=19, h=5)
    s['progressive_420'] = cjpeg(['-progressive', '-sample', '2x2'], w=17, h=11)
    s['progressive_grey'] = cjpeg(['-progressive', '-grayscale'], grey=True)
    s['grey'] = cjpeg(['-grayscale'], grey=True, w=7, h=5)
    s['arithmetic_420'] = cjpeg(['-arithmetic', '-sample', '2x2'])
    s['arithmetic_progressive'] = cjpeg(['-arithmetic', '-progressive'])
    s['restart_every_row_420'] = cjpeg(['-restart', '1', '-sample', '2x2'], w=33, h=17)
    s['restart_every_block_444'] = cjpeg(['-restart', '1B', '-sample', '1x1'])
    # Large enough for the decoder's parallel bands (two of about
    # 256 K pixels), coarse so that the files stay small.
    s['restart_bands_420'] = cjpeg(['-restart', '1', '-sample', '2x2', '-quality', '5', '-baseline'], w=1200, h=480)
    s['optimized_huffman'] = cjpeg(['-optimize'])
    s['rgb_no_transform'] = cjpeg(['-rgb'])
    s['quality_100'] = cjpeg(['-quality', '100'])
    s['quality_1'] = cjpeg(['-quality', '1'])
    s['size_1x1'] = cjpeg([], w=1, h=1)
    open('scans.txt', 'w').write('0;\n1;\n2;\n')
    s['baseline_three_scans'] = cjpeg(['-scans', 'scans.txt', '-sample', '2x2'])
    base = cjpeg(['-sample', '2x2'])
    s['exif_orientation6'] = after_soi(base, [segment(0xE1, b'Exif\0\0' + exif_tiff(6))])
    s['exif_little_endian'] = after_soi(base, [segment(0xE1, b'Exif\0\0' + exif_tiff_le(8))])
    s['xmp'] = after_soi(base, [segment(0xE1, b'http://ns.adobe.com/xap/1.0/\0' + XMP)])
    s['icc_one_chunk'] = after_soi(base, icc_segments(icc_profile()))
    s['icc_three_chunks'] = after_soi(base, icc_segments(icc_profile(), 60))
    s['comments'] = after_soi(base, [segment(0xFE, b'first comment'), segment(0xFE, 'second \u00e9'.encode())])
    s['jfif_density_inch'] = after_soi(base, [jfif(1, 300, 300)], drop_jfif=True)
    s['jfif_density_cm'] = after_soi(base, [jfif(2, 118, 59)], drop_jfif=True)
    s['jfif_ratio_only'] = after_soi(base, [jfif(0, 2, 1)], drop_jfif=True)
    s['no_jfif'] = after_soi(base, [], drop_jfif=True)
    s['all_metadata'] = after_soi(base, [segment(0xE1, b'Exif\0\0' + exif_tiff(6)),
                                         segment(0xE1, b'http://ns.adobe.com/xap/1.0/\0' + XMP),
                                         segment(0xFE, b'a comment')] + icc_segments(icc_profile()))
    s['app14_adobe'] = after_soi(base, [segment(0xEE, b'Adobe\0\x64\0\0\0\0\x01')])
    return s

if __name__ == '__main__':
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        open(os.path.join(out, name + '.jpg'), 'wb').write(data)

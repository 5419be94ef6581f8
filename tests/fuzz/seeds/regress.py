import os, struct, sys, zlib
from common import *
import png as P, bmp as B, jpeg as J

def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    name += '.' + name.split('_')[0].replace('jpeg', 'jpg')
    open(os.path.join(folder, name), 'wb').write(data)
    print(name, len(data))

def seg(marker, payload): return J.segment(marker, payload)

def main(root):
    # --- BMP, all refused
    d = os.path.join(root, 'bmp_read', 'refused')
    write(d, 'bmp_54_bytes_26754x26754', B.bmp(B.info_header(40, 26754, 26754, 24)))
    write(d, 'bmp_66_bytes_20000x30000', B.bmp(B.info_header(40, 20000, 30000, 32, B.BI_BITFIELDS), struct.pack('<III', 0xFF0000, 0xFF00, 0xFF)))
    pix = B.pack_rows(7, 5, 24, lambda x, y: (1, 2, 3))
    write(d, 'bmp_width_0', B.bmp(B.info_header(40, 0, 5, 24), b'', pix))
    write(d, 'bmp_height_0', B.bmp(B.info_header(40, 7, 0, 24), b'', pix))
    write(d, 'bmp_width_negative', B.bmp(B.info_header(40, -7, 5, 24), b'', pix))
    write(d, 'bmp_height_int32_min', B.bmp(B.info_header(40, 7, -2**31, 24), b'', pix))
    whole = B.seeds()['info_24bit']
    write(d, 'bmp_cut_in_half', whole[:len(whole) // 2])
    rle = B.seeds()['info_rle8']
    write(d, 'bmp_rle8_cut_in_half', rle[:len(rle) // 2 + 20])
    # --- JPEG
    d = os.path.join(root, 'jpeg_read', 'refused')
    # 158 bytes: SOI, DQT, SOF0 26754 x 26754 three components, DHT (one DC table), SOS, a little data.
    dqt = seg(0xDB, bytes([0]) + bytes(range(1, 65)))
    sof = seg(0xC0, bytes([8]) + struct.pack('>HH', 26754, 26754) + bytes([3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0]))
    dht = seg(0xC4, bytes([0x00]) + bytes([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]) + bytes(range(12)))
    sos = seg(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    head = b'\xff\xd8' + dqt + sof + dht + sos
    write(d, 'jpeg_158_bytes_26754x26754', head + bytes([0x55]) * (158 - len(head)))
    write(d, 'jpeg_9_bytes_dht_bad_code_lengths', b'\xff\xd8\xff\xc4\x00\x13\x00\xff\xff')
    # Never a DHT: SOF and SOS of an 8 x 8 grey image, then bytes that are no valid code.
    sof8 = seg(0xC0, bytes([8]) + struct.pack('>HH', 16, 16) + bytes([1, 1, 0x11, 0]))
    sos1 = seg(0xDA, bytes([1, 1, 0x00, 0, 63, 0]))
    write(d, 'jpeg_no_huffman_table', b'\xff\xd8' + dqt + sof8 + sos1 + bytes([0xFF, 0x00]) * 24 + b'\xff\xd9')
    base = J.cjpeg(['-sample', '2x2'], w=33, h=17)
    write(d, 'jpeg_truncated_in_scan', base[:len(base) * 2 // 3])
    write(d, 'jpeg_truncated_before_scan', base[:base.index(b'\xff\xda') + 6])
    # --- PNG
    d = os.path.join(root, 'png_read', 'refused')
    ihdr = P.chunk(b'IHDR', struct.pack('>IIBBBBB', 65535, 65535, 8, 2, 0, 0, 0))
    idat = P.chunk(b'IDAT', zlib.compress(bytes(40), 9))
    body = P.SIG + ihdr + idat + P.chunk(b'IEND', b'')
    pad = 100 - len(body)
    body = P.SIG + ihdr + P.chunk(b'tEXt', b'c\0' + b'x' * (pad - 14)) + idat + P.chunk(b'IEND', b'')
    write(d, 'png_65535x65535_in_100_bytes', body)
    good = P.seeds()['rgb_8bit']
    i = good.index(b'IDAT')
    n = struct.unpack('>I', good[i - 4:i])[0]
    crc_at = i + 4 + n
    write(d, 'png_crc_error_in_idat', good[:crc_at] + bytes([good[crc_at] ^ 0x01]) + good[crc_at + 1:])
    write(d, 'png_truncated_in_idat', good[:i + 4 + n // 2])
    write(d, 'png_no_idat', good[:i - 4] + P.chunk(b'IEND', b''))
    # --- PNG, plain regressions: a 1 x 1 image with a bomb in an ancillary chunk;
    # the image itself is fine, so the decoder may give its pixel (and drop the chunk).
    d = os.path.join(root, 'png_read')
    zeros = zlib.compressobj(9)
    bomb = b''
    block = bytes(1 << 20)
    for _ in range(200): bomb += zeros.compress(block)
    bomb += zeros.flush()
    one = P.png(1, 1, 2, 8)
    at = one.index(b'IDAT') - 4
    write(d, 'png_1x1_ztxt_inflating_to_200MB', one[:at] + P.chunk(b'zTXt', b'bomb\0\0' + bomb) + one[at:])
    small = zlib.compress(bytes(16 << 20), 9)
    write(d, 'png_1x1_iccp_inflating_to_16MB', one[:at] + P.chunk(b'iCCP', b'bomb\0\0' + small) + one[at:])
    write(d, 'png_1x1_itxt_inflating_to_16MB', one[:at] + P.chunk(b'iTXt', b'bomb\0\1\0\0\0' + small) + one[at:])

main(sys.argv[1])

import struct, zlib

W, H = 7, 5

def pattern(x, y, c):
    return (x * 37 + y * 71 + c * 113 + x * y * 5) & 0xFF

def icc_profile(space=b'RGB '):
    # A minimal, well-formed ICC v2 profile: header, a one-tag table (wtpt), the tag.
    tag = b'XYZ ' + b'\0' * 4 + struct.pack('>3i', 63190, 65536, 54061)
    count = 1
    table = struct.pack('>I', count) + struct.pack('>4sII', b'wtpt', 128 + 4 + 12 * count, len(tag))
    size = 128 + len(table) + len(tag)
    header = struct.pack('>I4sI4s4s4s', size, b'lcms', 0x02100000, b'mntr', space, b'XYZ ')
    header += struct.pack('>6H', 2024, 1, 1, 0, 0, 0)
    header += b'acsp' + b'APPL' + struct.pack('>I', 0) + b'\0' * 4 + b'\0' * 4 + b'\0' * 8
    header += struct.pack('>I', 0)  # rendering intent
    header += struct.pack('>3i', 63190, 65536, 54061)  # illuminant
    header += b'lcms' + b'\0' * 16 + b'\0' * 28
    assert len(header) == 128, len(header)
    return header + table + tag

def exif_tiff(orientation=6):
    # Big-endian TIFF with one IFD: Orientation.
    ifd = struct.pack('>H', 1) + struct.pack('>HHIHH', 0x0112, 3, 1, orientation, 0) + struct.pack('>I', 0)
    return b'MM\0*' + struct.pack('>I', 8) + ifd

def exif_tiff_le(orientation=1):
    ifd = struct.pack('<H', 1) + struct.pack('<HHIHH', 0x0112, 3, 1, orientation, 0) + struct.pack('<I', 0)
    return b'II*\0' + struct.pack('<I', 8) + ifd

XMP = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
       b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>seed</dc:title>'
       b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')

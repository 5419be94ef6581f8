// The walk over a JPEG file's markers (jpeg_markers.h): segments kept as
// bytes up to a budget, the compressed data passed over to the end marker
// (0xFF in it is followed by 0x00 or a restart marker), then the MPF
// index's images read from where it says they are. The file is read
// through a 64 KiB buffer; nothing is held but the kept bytes.
#include "imageio/jpeg_markers.h"

#include "imageio/codec_internals.h"
#include "imageio/mpf.h"
#include "os/file_position.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kApp0 = 0xE0, kApp15 = 0xEF;
constexpr char kPhotoshop[] = "Photoshop 3.0";  // 14 bytes with the NUL
constexpr size_t kPhotoshopPiece = 65533 - sizeof kPhotoshop;

// The file's bytes from `start` to `end`, in order, with skips.
struct Reader {
    std::FILE* file;
    uint64_t end;
    uint64_t bufferAt;  // the file offset of buffer[0]
    size_t at = 0, have = 0;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBufferBytes);

    uint64_t Position() const { return bufferAt + at; }
    bool Fill() {
        bufferAt += have;
        at = have = 0;
        if (bufferAt >= end) return false;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kBufferBytes, end - bufferAt));
        have = std::fread(buffer.data(), 1, want, file);
        return have > 0;
    }
    bool Byte(uint8_t& b) {
        if (at == have && !Fill()) return false;
        b = buffer[at++];
        return true;
    }
    bool Read(uint8_t* out, size_t count) {
        while (count > 0) {
            if (at == have && !Fill()) return false;
            const size_t n = std::min(count, have - at);
            std::memcpy(out, &buffer[at], n);
            at += n;
            out += n;
            count -= n;
        }
        return true;
    }
    bool Skip(uint64_t count) {
        if (count <= have - at) {
            at += static_cast<size_t>(count);
            return true;
        }
        const uint64_t to = Position() + count;
        if (to > end || !SeekFile(file, to)) return false;
        bufferAt = to;
        at = have = 0;
        return true;
    }
    // The next marker's code: the byte after an 0xFF that is neither a
    // fill byte nor 0x00 (stuffing) nor a restart marker; -1 at the end.
    int NextMarker() {
        for (;;) {
            if (at == have && !Fill()) return -1;
            const void* ff = std::memchr(&buffer[at], 0xFF, have - at);
            if (ff == nullptr) {
                at = have;
                continue;
            }
            at = static_cast<size_t>(static_cast<const uint8_t*>(ff) - buffer.data()) + 1;
            uint8_t code = 0xFF;
            while (code == 0xFF) {
                if (!Byte(code)) return -1;
            }
            if (code != 0x00 && !(code >= 0xD0 && code <= 0xD7) && code != 0x01) return code;
        }
    }
};

bool StartsWith(const std::vector<uint8_t>& data, const char* prefix, size_t length) {
    return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

// Which APPn segments the codecs handle themselves: JFIF and JFXX (the
// encoder's APP0), the first EXIF with a TIFF header and the first XMP
// packet (APP1, ImageMetadata's exif and xmp; an EXIF without a TIFF
// header is the decoder's notice), the ICC profile (APP2), Adobe (APP14,
// the encoder's colour transform).
struct Handled {
    bool exif = false;
    bool xmp = false;
    bool Takes(uint8_t marker, const std::vector<uint8_t>& d) {
        static const char kExif[] = "Exif\0";  // with its pad byte: 6
        static const char kXmp[] = "http://ns.adobe.com/xap/1.0/";
        switch (marker - kApp0) {
            case 0: return StartsWith(d, "JFIF", 5) || StartsWith(d, "JFXX", 5);
            case 1:
                if (StartsWith(d, kExif, sizeof kExif)) {
                    const bool tiff = IsTiffHeader(d.data() + sizeof kExif, d.size() - sizeof kExif);
                    if (!tiff || exif) return !tiff;
                    exif = true;
                    return true;
                }
                if (StartsWith(d, kXmp, sizeof kXmp) && d.size() > sizeof kXmp && !xmp) return xmp = true;
                return false;
            case 2: return StartsWith(d, "ICC_PROFILE", 12);
            case 14: return StartsWith(d, "Adobe", 5);
            default: return false;
        }
    }
};

// The catalogue id of what an MPF image is, for the notices that name it
// (MpfImage::name).
const char* ImageName(uint32_t attribute, const std::vector<uint8_t>& bytes) {
    switch (attribute & 0xFFFFFFu) {
        case 0x010001:
        case 0x010002: return "name-preview-image";
        case 0x020001: return "name-panorama-frame";
        case 0x020002: return "name-disparity-image";
        case 0x020003: return "name-multi-angle-frame";
        default: break;
    }
    // Gain maps have no MPF type of their own; their XMP says what they are.
    const auto head = bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(bytes.size(), 65536));
    for (const char* mark : {"hdrgm", "HDRGainMap"}) {
        if (std::search(bytes.begin(), head, mark, mark + std::strlen(mark)) != head) return "name-hdr-gain-map";
    }
    return "name-mpf-image";
}

// Reads the images the MPF index lists after the primary one; false (with
// the reason) when any of them cannot be kept: then none is.
bool ReadMpfImages(Reader& reader, uint64_t tiffAt, uint64_t primaryEnd, ImageMetadata& meta, Message& why) {
    MpfIndex index;
    if (!ParseMpfIndex(meta.mpf, index)) {
        why = Msg("mpf-index-unreadable");
        return false;
    }
    if (primaryEnd == 0) {
        why = Msg("mpf-primary-no-end");
        return false;
    }
    uint64_t total = 0;
    for (uint32_t i = 1; i < index.count; ++i) {
        const MpfEntry entry = MpfEntryAt(meta.mpf, index, i);
        const uint64_t at = tiffAt + entry.offset;
        if (entry.offset == 0 || at < primaryEnd) {
            why = Msg("mpf-image-inside");
            return false;
        }
        if (entry.size < 4 || at + entry.size > reader.end) {
            why = Msg("mpf-image-outside");
            return false;
        }
        total += entry.size;
        if (total > kMaxMpfImageBytes) {
            why = Msg("mpf-images-too-large", {{"mib", std::to_string(kMaxMpfImageBytes >> 20)}});
            return false;
        }
        MpfImage image;
        image.attribute = entry.attribute;
        image.bytes.resize(entry.size);
        if (!SeekFile(reader.file, at) || std::fread(image.bytes.data(), 1, entry.size, reader.file) != entry.size) {
            why = Msg("mpf-images-unreadable");
            return false;
        }
        if (image.bytes[0] != 0xFF || image.bytes[1] != kSoi) {
            why = Msg("mpf-image-not-jpeg");
            return false;
        }
        image.name = ImageName(image.attribute, image.bytes);
        meta.mpfImages.push_back(std::move(image));
    }
    return true;
}

// What follows the primary image's end that no MPF image holds.
uint64_t TrailerBytes(const ImageMetadata& meta, uint64_t tiffAt, uint64_t primaryEnd, uint64_t end) {
    if (primaryEnd == 0 || primaryEnd >= end) return 0;
    std::vector<std::pair<uint64_t, uint64_t>> held;
    MpfIndex index;
    if (!meta.mpfImages.empty() && ParseMpfIndex(meta.mpf, index)) {
        for (uint32_t i = 1; i < index.count; ++i) {
            const MpfEntry entry = MpfEntryAt(meta.mpf, index, i);
            held.push_back({tiffAt + entry.offset, tiffAt + entry.offset + entry.size});
        }
    }
    std::sort(held.begin(), held.end());
    uint64_t covered = 0, from = primaryEnd;
    for (const auto& range : held) {
        const uint64_t a = std::max(range.first, from);
        if (range.second > a) {
            covered += range.second - a;
            from = range.second;
        }
    }
    return end - primaryEnd - covered;
}

// What a segment is, for a notice that names it: "APP12 (Ducky)" (the
// segment's identifier: its first bytes up to a NUL, when they are a short
// printable word, shown as it is), or "APP3 segment".
Message SegmentName(const JpegSegment& segment) {
    const std::vector<uint8_t>& d = segment.data;
    const int n = segment.marker - kApp0;
    if (n == 13 && IsPhotoshopSegment(segment)) return Msg("name-iptc");
    if (n == 1 && StartsWith(d, "http://ns.adobe.com/xmp/extension/", 35)) return Msg("name-extended-xmp");
    if (n == 1 && StartsWith(d, "Exif", 5)) return Msg("name-second-exif");
    if (n == 1 && StartsWith(d, "http://ns.adobe.com/xap/1.0/", 29)) return Msg("name-second-xmp");
    if (n == 2 && StartsWith(d, "FPXR", 5)) return Msg("name-flashpix");
    std::string word;
    for (uint8_t c : d) {
        if (c == 0 || word.size() > 16) break;
        if (c < 0x20 || c > 0x7E) {
            word.clear();
            break;
        }
        word += static_cast<char>(c);
    }
    while (!word.empty() && word.back() == ' ') word.pop_back();
    const std::string app = std::to_string(n);
    if (word.empty() || word.size() > 16) return Msg("name-app-segment", {{"n", app}});
    return Msg("name-app-segment-named", {{"n", app}, {"word", word}});
}

void AddOnce(std::vector<Message>& names, const Message& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void ScanJpegFile(std::FILE* file, uint64_t start, uint64_t length, ImageMetadata& meta,
                  std::vector<Message>& notices) {
    if (!SeekFile(file, start)) return;
    Reader reader{file, start + length, start};
    uint8_t soi[2] = {};
    if (!reader.Read(soi, 2) || soi[0] != 0xFF || soi[1] != kSoi) return;
    Handled handled;
    bool inHeader = true;  // before the first scan: where the metadata is
    bool overBudget = false, secondMpf = false;
    uint64_t kept = 0, tiffAt = 0, primaryEnd = 0;
    for (;;) {
        const int code = reader.NextMarker();
        if (code < 0) break;
        if (code == kEoi) {
            primaryEnd = reader.Position();
            break;
        }
        if (code == kSoi) continue;
        uint8_t size[2];
        if (!reader.Read(size, 2)) break;
        const unsigned segmentLength = unsigned{size[0]} << 8 | size[1];
        if (segmentLength < 2) break;
        const size_t payload = segmentLength - 2;
        if (!inHeader || code < kApp0 || code > kApp15) {
            if (code == kSos) inHeader = false;
            if (!reader.Skip(payload)) break;
            continue;
        }
        JpegSegment segment;
        segment.marker = static_cast<uint8_t>(code);
        const uint64_t payloadAt = reader.Position();
        segment.data.resize(payload);
        if (!reader.Read(segment.data.data(), payload)) break;
        if (handled.Takes(segment.marker, segment.data)) continue;
        if (code == kApp0 + 2 && StartsWith(segment.data, "MPF", 4)) {
            if (meta.mpf.empty()) {
                meta.mpf = std::move(segment.data);
                tiffAt = payloadAt + kMpfHeaderBytes;
            } else {
                secondMpf = true;
            }
            continue;
        }
        // The vector's own bookkeeping counts too: a million empty
        // segments must not pass as nothing.
        kept += payload + 64;
        if (kept > kMaxKeptSegmentBytes) {
            overBudget = true;
            continue;
        }
        meta.segments.push_back(std::move(segment));
    }
    if (overBudget) {
        notices.push_back(Msg("jpeg-segments-over-budget", {{"mib", std::to_string(kMaxKeptSegmentBytes >> 20)}}));
    }
    if (secondMpf) notices.push_back(Msg("mpf-second-index"));
    if (!meta.mpf.empty()) {
        Message why;
        if (!ReadMpfImages(reader, tiffAt, primaryEnd, meta, why)) {
            notices.push_back(Msg("mpf-dropped", {Nested("why", why)}));
            meta.mpf.clear();
            meta.mpfImages.clear();
        }
    }
    meta.trailerBytes = TrailerBytes(meta, tiffAt, primaryEnd, reader.end);
}

void AddJpegPartNames(const ImageMetadata& meta, bool iptcToo, std::vector<Message>& names) {
    for (const JpegSegment& segment : meta.segments) {
        if (!iptcToo && IsPhotoshopSegment(segment)) continue;
        AddOnce(names, SegmentName(segment));
    }
    for (const MpfImage& image : meta.mpfImages) AddOnce(names, Msg(image.name.c_str()));
    if (meta.trailerBytes > 0) names.push_back(Msg("name-trailer", {{"bytes", std::to_string(meta.trailerBytes)}}));
}

bool IsPhotoshopSegment(const JpegSegment& segment) {
    return segment.marker == kApp0 + 13 && StartsWith(segment.data, kPhotoshop, sizeof kPhotoshop);
}

std::vector<uint8_t> PhotoshopResources(const ImageMetadata& meta) {
    std::vector<uint8_t> resources;
    for (const JpegSegment& segment : meta.segments) {
        if (IsPhotoshopSegment(segment)) {
            resources.insert(resources.end(), segment.data.begin() + sizeof kPhotoshop, segment.data.end());
        }
    }
    return resources;
}

void AddPhotoshopSegments(const std::vector<uint8_t>& resources, ImageMetadata& meta) {
    for (size_t from = 0; from < resources.size(); from += kPhotoshopPiece) {
        const size_t n = std::min(kPhotoshopPiece, resources.size() - from);
        JpegSegment segment;
        segment.marker = kApp0 + 13;
        segment.data.assign(kPhotoshop, kPhotoshop + sizeof kPhotoshop);
        segment.data.insert(segment.data.end(), resources.begin() + from, resources.begin() + from + n);
        meta.segments.push_back(std::move(segment));
    }
}

std::string RawProfileText(const char* type, const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    char count[16];
    std::snprintf(count, sizeof count, "%8zu", bytes.size());
    std::string text = std::string("\n") + type + "\n" + count + "\n";
    text.reserve(text.size() + bytes.size() * 2 + bytes.size() / 36 + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
        if (i % 36 == 35 || i + 1 == bytes.size()) text += '\n';
    }
    return text;
}

bool ReadRawProfile(const std::string& text, size_t maxBytes, std::vector<uint8_t>& bytes) {
    // "\n" type "\n" spaces, digits "\n" hex (whitespace anywhere)
    if (text.empty() || text[0] != '\n') return false;
    const size_t typeEnd = text.find('\n', 1);
    if (typeEnd == std::string::npos) return false;
    size_t at = typeEnd + 1;
    while (at < text.size() && text[at] == ' ') ++at;
    uint64_t declared = 0;
    const size_t digits = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && declared <= maxBytes) {
        declared = declared * 10 + static_cast<uint64_t>(text[at++] - '0');
    }
    if (at == digits || at >= text.size() || text[at] != '\n' || declared > maxBytes) return false;
    bytes.clear();
    bytes.reserve(static_cast<size_t>(declared));
    int high = -1;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n' || c == ' ' || c == '\r' || c == '\t') continue;
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return high < 0 && bytes.size() == declared;
}

// A photographer's metadata from file to file: JPEGs made here with
// libjpeg's own calls carry IPTC, the makers' APPn segments, FlashPix,
// comments, extended XMP, an MPF index with an HDR gain map and a trailer;
// each goes through the codecs (every row decoded and encoded, as the job
// does) into JPEG, PNG and BMP, and what comes out is read with parsers of
// this file's own (JPEG markers, the MPF index, PNG chunks with zlib), and
// by exiftool where it is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

#include "tests/support/codec_harness.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// ---- JPEG files made with libjpeg ----

struct Recipe {
    int width = 48;
    int height = 40;
    bool progressive = false;
    int restartInterval = 0;  // in MCUs
    int shade = 0;            // moves the picture, so that two files differ
    std::function<void(j_compress_ptr)> markers;
};

Bytes MakeJpeg(const Recipe& r) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(r.width);
    c.image_height = static_cast<JDIMENSION>(r.height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    c.restart_interval = static_cast<unsigned>(r.restartInterval);
    if (r.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (r.markers) r.markers(&c);
    Bytes row(static_cast<size_t>(r.width) * 3);
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 5 + r.shade);
            row[3 * x + 1] = static_cast<uint8_t>(y * 6);
            row[3 * x + 2] = static_cast<uint8_t>((x + y) * 3 + r.shade);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void Put16BE(Bytes& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<uint8_t>(value);
}

// An IPTC record as Photoshop stores it in APP13: the resource 0x0404
// holding the IPTC datasets (caption 2:120, keywords 2:25, copyright 2:116).
Bytes IptcSegment() {
    Bytes iptc;
    auto dataset = [&iptc](uint8_t number, const std::string& value) {
        iptc.insert(iptc.end(), {0x1C, 0x02, number, static_cast<uint8_t>(value.size() >> 8),
                                 static_cast<uint8_t>(value.size())});
        iptc.insert(iptc.end(), value.begin(), value.end());
    };
    dataset(120, "Harbour at dawn, fishing boats coming in");
    dataset(25, "harbour");
    dataset(25, "boats");
    dataset(116, "(c) 2026 A. Photographer");
    Bytes segment = Text(std::string("Photoshop 3.0", 14) + "8BIM");
    segment.insert(segment.end(), {0x04, 0x04, 0, 0, 0, 0, 0, 0});
    Put32BE(segment, segment.size() - 4, static_cast<uint32_t>(iptc.size()));
    segment = Join(segment, iptc);
    if (iptc.size() % 2 != 0) segment.push_back(0);
    return segment;
}

// The main XMP packet names its extension by GUID; the extension comes in
// APP1 pieces: namespace, GUID, full length, offset, bytes.
const char kGuid[] = "0123456789ABCDEF0123456789ABCDEF";

std::string MainXmp(const std::string& extra = "") {
    return std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
                       "22-rdf-syntax-ns#\"><rdf:Description xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" "
                       "xmpNote:HasExtendedXMP=\"") +
           kGuid + "\"" + extra + "/></rdf:RDF></x:xmpmeta>";
}

std::vector<Bytes> ExtendedXmpSegments() {
    std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- depth data -->";
    while (packet.size() < 3000) packet += "<rdf:li>" + std::to_string(packet.size()) + "</rdf:li>";
    packet += "</x:xmpmeta>";
    std::vector<Bytes> segments;
    const size_t piece = 1200;
    for (size_t offset = 0; offset < packet.size(); offset += piece) {
        Bytes s = Join(Text(std::string("http://ns.adobe.com/xmp/extension/", 35) + kGuid), Bytes(8));
        Put32BE(s, 35 + 32, static_cast<uint32_t>(packet.size()));
        Put32BE(s, 35 + 36, static_cast<uint32_t>(offset));
        segments.push_back(Join(s, Text(packet.substr(offset, piece))));
    }
    return segments;
}

struct Segment {
    int marker;
    Bytes data;
};

// What a camera might write after its JFIF or EXIF: IPTC, FlashPix, the
// makers' own segments (APP3 to APP15), extended XMP, comments.
std::vector<Segment> CameraSegments() {
    std::vector<Segment> segments;
    segments.push_back({JPEG_APP0 + 1, Join(Text(std::string("http://ns.adobe.com/xap/1.0/", 29)), Text(MainXmp()))});
    for (const Bytes& piece : ExtendedXmpSegments()) segments.push_back({JPEG_APP0 + 1, piece});
    segments.push_back({JPEG_APP0 + 1, Text(std::string("FLIR\0\1\2thermal", 15))});
    segments.push_back({JPEG_APP0 + 2, Text(std::string("FPXR\0\0\1contents list", 20))});
    segments.push_back({JPEG_APP0 + 13, IptcSegment()});
    for (int n = 3; n <= 15; ++n) {
        if (n == 13 || n == 14) continue;
        Bytes data = Text("Maker" + std::to_string(n) + std::string(1, '\0'));
        for (int i = 0; i < 40 * n; ++i) data.push_back(static_cast<uint8_t>(i * n));
        segments.push_back({JPEG_APP0 + n, data});
    }
    segments.push_back({JPEG_APP0 + 12, Text(std::string("Ducky\0\1\0\4\0\0\0\x50", 14))});
    segments.push_back({JPEG_APP0 + 14, Text("Not Adobe: a maker's APP14")});
    segments.push_back({JPEG_COM, Text("Taken on the north pier")});
    return segments;
}

std::function<void(j_compress_ptr)> Writing(const std::vector<Segment>& segments) {
    return [segments](j_compress_ptr c) {
        for (const Segment& s : segments) {
            jpeg_write_marker(c, s.marker, s.data.data(), static_cast<unsigned>(s.data.size()));
        }
    };
}

// ---- reading JPEG markers, independently of the codecs ----

// Every segment before the first scan, in order, and where the file's
// first end marker ends (after scanning the compressed data).
struct Markers {
    std::vector<Segment> segments;
    std::vector<size_t> payloadAt;  // each segment's data, in the file
    size_t end = 0;                 // just after the first EOI
};

Markers ReadMarkers(const Bytes& f) {
    Markers m;
    size_t at = 2;
    bool scanning = false;
    while (at + 1 < f.size()) {
        if (f[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t code = f[at + 1];
        if (code == 0xFF) {
            ++at;
            continue;
        }
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        if (code == 0xD9) {
            m.end = at + 2;
            break;
        }
        const size_t length = size_t(f[at + 2]) << 8 | f[at + 3];
        if (!scanning && (code >= 0xE0 || code == 0xFE)) {
            m.segments.push_back({code, Bytes(f.begin() + at + 4, f.begin() + at + 2 + length)});
            m.payloadAt.push_back(at + 4);
        }
        if (code == 0xDA) scanning = true;
        at += 2 + length;
    }
    return m;
}

bool StartsWith(const Bytes& data, const std::string& prefix) {
    return data.size() >= prefix.size() && std::memcmp(data.data(), prefix.data(), prefix.size()) == 0;
}

// The segments an encoder writes itself are left out: JFIF, EXIF, the main
// XMP packet, ICC, MPF.
std::vector<Segment> KeptSegments(const Markers& m) {
    std::vector<Segment> kept;
    bool xmp = false;
    for (const Segment& s : m.segments) {
        if (s.marker == JPEG_APP0 && StartsWith(s.data, std::string("JFIF", 5))) continue;
        if (s.marker == JPEG_APP0 + 1 && StartsWith(s.data, std::string("Exif", 5))) continue;
        if (s.marker == JPEG_APP0 + 1 && StartsWith(s.data, std::string("http://ns.adobe.com/xap/1.0/", 29)) &&
            !xmp) {
            xmp = true;
            continue;
        }
        if (s.marker == JPEG_APP0 + 2 && (StartsWith(s.data, "ICC_PROFILE") || StartsWith(s.data, "MPF"))) continue;
        kept.push_back(s);
    }
    return kept;
}

void ExpectSameSegments(const std::vector<Segment>& got, const std::vector<Segment>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].marker, want[i].marker) << "segment " << i;
        EXPECT_EQ(got[i].data, want[i].data) << "segment " << i << " (APP" << got[i].marker - JPEG_APP0 << ")";
    }
}

// ---- the MPF index, read independently ----

struct MpfRead {
    bool found = false;
    bool big = false;
    size_t tiffAt = 0;  // in the file
    struct Entry {
        uint32_t attribute, size, offset;
    };
    std::vector<Entry> entries;
};

MpfRead ReadMpf(const Bytes& f) {
    MpfRead r;
    const Markers m = ReadMarkers(f);
    for (size_t i = 0; i < m.segments.size(); ++i) {
        const Segment& s = m.segments[i];
        if (s.marker != JPEG_APP0 + 2 || !StartsWith(s.data, std::string("MPF", 4))) continue;
        const Bytes& d = s.data;
        r.tiffAt = m.payloadAt[i] + 4;
        r.big = d[4] == 'M';
        auto get = [&](size_t at, int n) {
            uint32_t v = 0;
            for (int k = 0; k < n; ++k) v |= uint32_t(d[4 + at + (r.big ? k : n - 1 - k)]) << (8 * (n - 1 - k));
            return v;
        };
        const uint32_t ifd = get(4, 4);
        const uint32_t tags = get(ifd, 2);
        uint32_t count = 0, entriesAt = 0;
        for (uint32_t t = 0; t < tags; ++t) {
            const size_t tag = ifd + 2 + 12 * t;
            if (get(tag, 2) == 0xB001) count = get(tag + 8, 4);
            if (get(tag, 2) == 0xB002) entriesAt = get(tag + 8, 4);
        }
        for (uint32_t e = 0; e < count; ++e) {
            const size_t at = entriesAt + 16 * e;
            r.entries.push_back({get(at, 4), get(at + 4, 4), get(at + 8, 4)});
        }
        r.found = true;
        break;
    }
    return r;
}

// An MPF index of two images, little-endian as phones write it: the
// primary (offset 0) and one more; sizes and offsets filled in later.
Bytes MpfSegment(uint32_t secondType) {
    Bytes d = Text(std::string("MPF", 4));
    const Bytes tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    d = Join(d, tiff);
    auto put16 = [&d](uint32_t v) { d.insert(d.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto put32 = [&d](uint32_t v) { d.insert(d.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); };
    put16(3);
    put16(0xB000), put16(7), put32(4), d.insert(d.end(), {'0', '1', '0', '0'});
    put16(0xB001), put16(4), put32(1), put32(2);
    put16(0xB002), put16(7), put32(32), put32(8 + 2 + 3 * 12 + 4);
    put32(0);  // no next directory
    put32(0x20030000), put32(0), put32(0), put32(0);  // primary: baseline MP primary image
    put32(secondType), put32(0), put32(0), put32(0);
    return d;
}

// A phone's HDR photo: a primary with XMP (its container directory listing
// the gain map's length) and an MPF index, the gain map JPEG (its own XMP
// saying what it is) right after the primary's end.
struct PhonePhoto {
    Bytes file;
    Bytes gainMap;
    std::string xmp;
};

PhonePhoto MakePhonePhoto(const Recipe& recipe) {
    PhonePhoto photo;
    Recipe gain;
    gain.width = 24;
    gain.height = 20;
    gain.shade = 90;
    const std::string gainXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/"
                                "1.0/\" hdrgm:Version=\"1.0\"/>";
    gain.markers = Writing({{JPEG_APP0 + 1, Join(Text(std::string("http://ns.adobe.com/xap/1.0/", 29)), Text(gainXmp))}});
    photo.gainMap = MakeJpeg(gain);
    photo.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><Container:Directory><rdf:Seq><rdf:li Item:Semantic=\"Primary\" "
                "Item:Mime=\"image/jpeg\"/><rdf:li Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\" Item:Length=\"" +
                std::to_string(photo.gainMap.size()) + "\"/></rdf:Seq></Container:Directory></x:xmpmeta>";
    Recipe primary = recipe;
    std::vector<Segment> segments = {
        {JPEG_APP0 + 1, Join(Text(std::string("http://ns.adobe.com/xap/1.0/", 29)), Text(photo.xmp))},
        {JPEG_APP0 + 2, MpfSegment(0)},
        {JPEG_APP0 + 13, IptcSegment()},
    };
    primary.markers = Writing(segments);
    Bytes file = MakeJpeg(primary);
    const MpfRead mpf = ReadMpf(file);
    // Entries: the primary's size, the gain map's size and offset.
    const size_t entries = mpf.tiffAt + 8 + 2 + 3 * 12 + 4;
    Put32LE(file, entries + 4, static_cast<uint32_t>(file.size()));
    Put32LE(file, entries + 16 + 4, static_cast<uint32_t>(photo.gainMap.size()));
    Put32LE(file, entries + 16 + 8, static_cast<uint32_t>(file.size() - mpf.tiffAt));
    photo.file = Join(file, photo.gainMap);
    return photo;
}

// ---- through the codecs, as the job does it ----

struct Converted {
    bool ok = false;
    Message error;
    std::vector<std::string> notices;  // the decoder's at open and after the rows, then the encoder's
    std::vector<Message> said;         // the same notices as messages
    Bytes file;
};

// `threads`: what the decoder and the encoder may run on (JPEG's parallel
// bands and strips); `canGoBack`: whether the output is a file, not a pipe.
Converted Convert(const Bytes& input, FileFormat to, int threads = 1, bool canGoBack = true) {
    Converted c;
    MemoryFile in(input);
    DecodeLimits limits;
    limits.threads = threads;
    OpenedDecoder decoded = OpenDecoder(in.file, limits);
    if (!decoded.decoder) {
        c.error = decoded.error;
        return c;
    }
    c.said = decoded.notices;
    FilePtr out(OpenTemporaryFile(), std::fclose);
    EncodeOptions options;
    options.threads = threads;
    options.canGoBack = canGoBack;
    OpenedEncoder encoding = OpenEncoder(to, out.get(), decoded.header, options);
    if (!encoding.encoder) {
        c.error = encoding.error;
        return c;
    }
    Bytes row(size_t(decoded.header.width) * size_t(decoded.header.channels));
    for (int32_t y = 0; y < decoded.header.height; ++y) {
        if (!decoded.decoder->ReadRow(row.data(), c.error) || !encoding.encoder->WriteRow(row.data(), c.error)) {
            return c;
        }
    }
    if (!encoding.encoder->Finish(c.error)) return c;
    const DecodeReport report = decoded.decoder->Report();
    c.said.insert(c.said.end(), report.notices.begin(), report.notices.end());
    c.said.insert(c.said.end(), encoding.notices.begin(), encoding.notices.end());
    c.notices = English(c.said);
    c.ok = true;
    c.file = ContentsOf(out.get());
    return c;
}

// exiftool on a file, its output; "" where it is not installed.
std::string Exiftool(const Bytes& file, const std::string& arguments) {
#ifdef _WIN32
    (void)file;
    (void)arguments;
    return "";
#else
    if (std::system("exiftool -ver > /dev/null 2>&1") != 0) return "";
    char name[] = "/tmp/lm_metadata_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return "";
    std::FILE* f = fdopen(fd, "wb");
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    std::string output;
    std::FILE* pipe = popen(("exiftool " + arguments + " " + name + " 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n = 0;
    while (pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    if (pipe != nullptr) pclose(pipe);
    std::remove(name);
    return output;
#endif
}

// ---- PNG chunks, read with zlib ----

// The text of the zTXt chunk of `keyword`, inflated; "" when there is none.
std::string ZtxtOf(const Bytes& png, const std::string& keyword) {
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = Get32BE(png, at);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const Bytes data(png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
        if (type != "zTXt" || !StartsWith(data, keyword + std::string(1, '\0') + std::string(1, '\0'))) continue;
        std::string text(16 << 20, '\0');
        uLongf size = text.size();
        const size_t from = keyword.size() + 2;
        if (uncompress(reinterpret_cast<Bytef*>(&text[0]), &size, data.data() + from, data.size() - from) != Z_OK) {
            return "";
        }
        text.resize(size);
        return text;
    }
    return "";
}

// =====================================================================

const Recipe kBaseline;
const Recipe kProgressive = [] {
    Recipe r;
    r.progressive = true;
    return r;
}();
const Recipe kRestarts = [] {
    Recipe r;
    r.restartInterval = 2;
    return r;
}();

TEST(JpegMetadata, EverySegmentIsKeptByteForByteInItsOrder) {
    for (const Recipe* recipe : {&kBaseline, &kProgressive, &kRestarts}) {
        SCOPED_TRACE(recipe->progressive ? "progressive" : recipe->restartInterval > 0 ? "restart markers" : "baseline");
        Recipe r = *recipe;
        r.markers = Writing(CameraSegments());
        const Bytes input = MakeJpeg(r);
        const Converted out = Convert(input, FileFormat::Jpeg);
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_TRUE(out.notices.empty()) << out.notices[0];
        ExpectSameSegments(KeptSegments(ReadMarkers(out.file)), KeptSegments(ReadMarkers(input)));
        // And again from the output: nothing is added or moved.
        const Converted again = Convert(out.file, FileFormat::Jpeg);
        ASSERT_TRUE(again.ok) << again.error;
        ExpectSameSegments(KeptSegments(ReadMarkers(again.file)), KeptSegments(ReadMarkers(input)));
    }
}

TEST(JpegMetadata, IptcThroughPngComesBackAsItWas) {
    Recipe r;
    r.markers = Writing({{JPEG_APP0 + 13, IptcSegment()}});
    const Bytes input = MakeJpeg(r);
    const Converted png = Convert(input, FileFormat::Png);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_TRUE(png.notices.empty()) << png.notices[0];
    // The text other programs read: "\niptc\n", the length, the hex.
    const std::string text = ZtxtOf(png.file, "Raw profile type iptc");
    const Bytes segment = IptcSegment();
    const Bytes resources(segment.begin() + 14, segment.end());
    char head[32];
    std::snprintf(head, sizeof head, "\niptc\n%8zu\n", resources.size());
    ASSERT_EQ(text.substr(0, std::strlen(head)), head);
    std::string hex;
    for (uint8_t b : resources) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    std::string digits;
    for (char c : text.substr(std::strlen(head))) {
        if (c != '\n') digits += c;
    }
    EXPECT_EQ(digits, hex);

    const Converted jpeg = Convert(png.file, FileFormat::Jpeg);
    ASSERT_TRUE(jpeg.ok) << jpeg.error;
    ExpectSameSegments(KeptSegments(ReadMarkers(jpeg.file)), {{JPEG_APP0 + 13, IptcSegment()}});

    const std::string tags = Exiftool(png.file, "-IPTC:all -S");
    if (tags.empty()) GTEST_SKIP() << "exiftool is not installed";
    EXPECT_NE(tags.find("Caption-Abstract: Harbour at dawn, fishing boats coming in"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Keywords: harbour, boats"), std::string::npos) << tags;
    EXPECT_NE(tags.find("CopyrightNotice: (c) 2026 A. Photographer"), std::string::npos) << tags;
}

TEST(JpegMetadata, BareIptcInPngBecomesItsPhotoshopResource) {
    // As some programs write it: the IPTC datasets without Photoshop's wrapper.
    const Bytes segment = IptcSegment();
    const Bytes bare(segment.begin() + 14 + 12, segment.end());
    ImageHeader header;
    header.width = 4;
    header.height = 3;
    char head[32];
    std::snprintf(head, sizeof head, "\niptc\n%8zu\n", bare.size());
    std::string text = head;
    for (uint8_t b : bare) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        text += two;
    }
    header.meta.text.push_back({"Raw profile type iptc", text + "\n", "", ""});
    FilePtr png(OpenTemporaryFile(), std::fclose);
    OpenedEncoder encoder = OpenEncoder(FileFormat::Png, png.get(), header, EncodeOptions());
    ASSERT_TRUE(encoder.encoder) << encoder.error;
    const Bytes row(12, 100);
    Message error;
    for (int y = 0; y < 3; ++y) ASSERT_TRUE(encoder.encoder->WriteRow(row.data(), error)) << error;
    ASSERT_TRUE(encoder.encoder->Finish(error)) << error;
    const Converted jpeg = Convert(ContentsOf(png.get()), FileFormat::Jpeg);
    ASSERT_TRUE(jpeg.ok) << jpeg.error;
    Bytes want = IptcSegment();
    ExpectSameSegments(KeptSegments(ReadMarkers(jpeg.file)), {{JPEG_APP0 + 13, want}});
}

TEST(JpegMetadata, WhatAFormatCannotHoldIsNamedInOneNotice) {
    Recipe r;
    r.markers = Writing(CameraSegments());
    const Bytes input = MakeJpeg(r);
    const Converted bmp = Convert(input, FileFormat::Bmp);
    ASSERT_TRUE(bmp.ok) << bmp.error;
    EXPECT_EQ(bmp.notices, std::vector<std::string>{
        "XMP, text, extended XMP, APP1 (FLIR), FlashPix (APP2), IPTC, APP3 (Maker3), APP4 (Maker4), APP5 (Maker5), "
        "APP6 (Maker6), APP7 (Maker7), APP8 (Maker8), APP9 (Maker9), APP10 (Maker10), APP11 (Maker11), "
        "APP12 (Maker12), APP15 (Maker15), APP12 (Ducky) and APP14 segment dropped: BMP cannot hold them"});
    const Converted png = Convert(input, FileFormat::Png);
    ASSERT_TRUE(png.ok) << png.error;
    ASSERT_EQ(png.notices.size(), 1u);
    EXPECT_EQ(png.notices[0].find("extended XMP, APP1 (FLIR), FlashPix (APP2), APP3 (Maker3)"), 0u) << png.notices[0];
    EXPECT_EQ(png.notices[0].find("IPTC"), std::string::npos) << png.notices[0];

    // IPTC alone: "IPTC dropped: BMP cannot hold it".
    Recipe iptc;
    iptc.markers = Writing({{JPEG_APP0 + 13, IptcSegment()}});
    EXPECT_EQ(Convert(MakeJpeg(iptc), FileFormat::Bmp).notices, std::vector<std::string>{"IPTC dropped: BMP cannot hold it"});
}

TEST(JpegMetadata, GainMapFollowsTheNewPrimaryWhereTheRewrittenIndexSays) {
    // Large enough to be written in restart segments on several threads.
    const Recipe large = [] {
        Recipe r;
        r.width = 640;
        r.height = 480;
        return r;
    }();
    for (const Recipe* recipe : {&kBaseline, &kProgressive, &kRestarts, &large}) {
        SCOPED_TRACE(recipe->progressive ? "progressive" : recipe->restartInterval > 0 ? "restart markers" : "baseline");
        SCOPED_TRACE(std::to_string(recipe->width) + " x " + std::to_string(recipe->height));
        const PhonePhoto photo = MakePhonePhoto(*recipe);
        const MpfRead before = ReadMpf(photo.file);
        ASSERT_EQ(before.entries.size(), 2u);
        ASSERT_EQ(Bytes(photo.file.begin() + before.tiffAt + before.entries[1].offset, photo.file.end()), photo.gainMap);

        Converted out = Convert(photo.file, FileFormat::Jpeg, recipe == &large ? 4 : 1);
        ASSERT_TRUE(out.ok) << out.error;
        EXPECT_TRUE(out.notices.empty()) << out.notices[0];
        if (recipe == &large) EXPECT_TRUE(out.file == Convert(photo.file, FileFormat::Jpeg, 1).file);
        const MpfRead after = ReadMpf(out.file);
        ASSERT_TRUE(after.found);
        ASSERT_EQ(after.entries.size(), 2u);
        const Markers markers = ReadMarkers(out.file);
        EXPECT_EQ(after.entries[0].offset, 0u);
        EXPECT_EQ(after.entries[0].size, markers.end);  // the primary, SOI to EOI
        EXPECT_EQ(after.entries[0].attribute, 0x20030000u);
        EXPECT_EQ(after.entries[1].attribute, 0u);
        ASSERT_EQ(after.entries[1].size, photo.gainMap.size());
        ASSERT_EQ(after.tiffAt + after.entries[1].offset, markers.end);
        EXPECT_EQ(Bytes(out.file.begin() + after.tiffAt + after.entries[1].offset, out.file.end()), photo.gainMap);
        // The primary's XMP, its directory giving the gain map's length, unchanged.
        bool xmp = false;
        for (const Segment& s : markers.segments) {
            xmp = xmp || s.data == Join(Text(std::string("http://ns.adobe.com/xap/1.0/", 29)), Text(photo.xmp));
        }
        EXPECT_TRUE(xmp);
        EXPECT_NE(photo.xmp.find("Item:Length=\"" + std::to_string(after.entries[1].size) + "\""), std::string::npos);

        // exiftool's reading of the index: the image it finds there.
        const std::string tags = Exiftool(out.file, "-MPF:all -s");
        if (tags.empty()) continue;
        EXPECT_NE(tags.find("NumberOfImages                  : 2"), std::string::npos) << tags;
        EXPECT_NE(tags.find("MPImageLength                   : " + std::to_string(photo.gainMap.size())), std::string::npos) << tags;
        EXPECT_EQ(tags.find("Warning"), std::string::npos) << tags;
        const std::string image = Exiftool(out.file, "-b -MPImage2");
        EXPECT_TRUE(image == std::string(photo.gainMap.begin(), photo.gainMap.end())) << image.size() << " bytes";
    }
}

TEST(JpegMetadata, GainMapDroppedWithANoticeWhereTheOutputCannotHoldIt) {
    const PhonePhoto photo = MakePhonePhoto(kBaseline);
    const Converted png = Convert(photo.file, FileFormat::Png);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.notices, std::vector<std::string>{"HDR gain map dropped: PNG cannot hold it"});
    const Converted bmp = Convert(photo.file, FileFormat::Bmp);
    ASSERT_TRUE(bmp.ok) << bmp.error;
    EXPECT_EQ(bmp.notices, std::vector<std::string>{"XMP, IPTC and HDR gain map dropped: BMP cannot hold them"});
}

TEST(JpegMetadata, ATrailerIsDroppedWithANotice) {
    // A trailer after the end marker, as some cameras append one.
    const Bytes image = MakeJpeg(kBaseline);
    const Bytes input = Join(image, Text("AXS0 a trailer of the camera's own, with offsets into the file AFCP"));
    const Converted out = Convert(input, FileFormat::Jpeg);
    ASSERT_TRUE(out.ok) << out.error;
    const std::string bytes = std::to_string(input.size() - image.size());
    EXPECT_EQ(out.notices, std::vector<std::string>{"the " + bytes + " bytes after the image's end dropped: no MPF index lists them"});
    EXPECT_EQ(ReadMarkers(out.file).end, out.file.size());
    const Converted png = Convert(input, FileFormat::Png);
    EXPECT_EQ(png.notices, std::vector<std::string>{"the " + bytes + " bytes after the image's end dropped: PNG cannot hold it"});
}

// What a format drops, in either language: each part named by a message
// of its own and listed as the language lists things, a maker's own word
// for its segment shown as it is, and why the MPF index went inside the
// notice that says so.
TEST(JpegMetadata, DropNoticesNameThePartsInEitherLanguage) {
    Recipe makers;
    makers.markers = Writing({{JPEG_APP0 + 12, Text(std::string("Ducky\0\1\0\4\0\0\0\x50", 14))},
                              {JPEG_APP0 + 3, Bytes{0x01, 0x02, 0x03}},
                              {JPEG_APP0 + 13, IptcSegment()}});
    const PhonePhoto photo = MakePhonePhoto(kBaseline);
    PhonePhoto outside = photo;
    const size_t entries = ReadMpf(outside.file).tiffAt + 8 + 2 + 3 * 12 + 4;
    Put32LE(outside.file, entries + 16 + 8, 0x7FFFFFF0u);
    const std::string trailer = std::to_string(photo.gainMap.size());

    const struct {
        const char* name;
        Bytes input;
        FileFormat to;
        bool canGoBack;
        std::vector<std::string> english;
        std::vector<std::string> japanese;
    } cases[] = {
        {"the makers' segments into BMP", MakeJpeg(makers), FileFormat::Bmp, true,
         {"APP12 (Ducky), APP3 segment and IPTC dropped: BMP cannot hold them"},
         {"APP12（Ducky）、APP3 セグメント、IPTC を省きました: BMP には入りません"}},
        {"a gain map into PNG", photo.file, FileFormat::Png, true, {"HDR gain map dropped: PNG cannot hold it"},
         {"HDR ゲインマップ を省きました: PNG には入りません"}},
        {"a gain map into a pipe", photo.file, FileFormat::Jpeg, false,
         {"HDR gain map dropped: standard output is written straight through, with no going back to set the MPF index"},
         {"HDR ゲインマップ を省きました: 標準出力には書き戻せないので MPF の索引を設定できません"}},
        {"an index past the file's end", outside.file, FileFormat::Jpeg, true,
         {"MPF index and images dropped: the MPF index lists an image outside the file",
          "the " + trailer + " bytes after the image's end dropped: no MPF index lists them"},
         {"MPF の索引と画像を省きました: MPF の索引がファイルの外の画像を指しています",
          "画像の終わりの後の " + trailer + " バイトを省きました: MPF の索引にない部分です"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = Convert(c.input, c.to, 1, c.canGoBack);
        ASSERT_TRUE(out.ok) << out.error;
        std::vector<std::string> japanese;
        for (const Message& notice : out.said) japanese.push_back(Render(notice, Language::Japanese));
        EXPECT_EQ(out.notices, c.english);
        EXPECT_EQ(japanese, c.japanese);
    }
}

TEST(JpegMetadata, HostileIndexesAndSegmentsAreDroppedWithANotice) {
    // An MPF index that points past the file's end: the index and its
    // images go, the bytes after the primary are a trailer.
    PhonePhoto photo = MakePhonePhoto(kBaseline);
    const MpfRead mpf = ReadMpf(photo.file);
    const size_t entries = mpf.tiffAt + 8 + 2 + 3 * 12 + 4;
    Put32LE(photo.file, entries + 16 + 8, 0x7FFFFFF0u);
    Converted out = Convert(photo.file, FileFormat::Jpeg);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.notices, (std::vector<std::string>{
                               "MPF index and images dropped: the MPF index lists an image outside the file",
                               "the " + std::to_string(photo.gainMap.size()) +
                                   " bytes after the image's end dropped: no MPF index lists them"}));
    EXPECT_FALSE(ReadMpf(out.file).found);

    // More segments than are held: the first 16 MiB are kept.
    Recipe many;
    many.markers = [](j_compress_ptr c) {
        const Bytes data(65533, 0x5A);
        for (int i = 0; i < 300; ++i) jpeg_write_marker(c, JPEG_APP0 + 5, data.data(), 65533);
    };
    out = Convert(MakeJpeg(many), FileFormat::Jpeg);
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.notices, std::vector<std::string>{"APP segments beyond the first 16 MiB dropped"});
    const size_t kept = KeptSegments(ReadMarkers(out.file)).size();
    EXPECT_EQ(kept, size_t{16u << 20} / (65533 + 64));
}

}  // namespace

// The image-file layer: streaming decoders and encoders for PNG, JPEG and
// BMP, with the metadata a photographer expects to keep.
//
// Contents
//   FileFormat                                   the formats there are
//   ImageMetadata, Density, TextEntry            what is carried file to file
//   Subsampling, JpegCoding                      how a JPEG input was coded
//   ImageHeader                                  size, row layout, metadata
//   FailLevel, DecodeLimits                      bounds on what is decoded,
//                                                how much damage passes
//   RowDecoder, OpenDecoder                      rows out of a file, in order
//   EncodeOptions, RowEncoder, OpenEncoder       rows into a file, in order
//   ChosenSubsampling, SubsamplingName           the JPEG chroma written
//   Codec, CodecOf, SniffFormat, ...             the codec table: what each
//                                                format is called, its file
//                                                extensions and signature
//
// Rows are 8-bit samples, pixels contiguous, `channels` bytes a pixel:
// 1 grey, 2 grey + alpha, 3 R G B, 4 R G B A. A decoder turns whatever the
// file holds (palette, colour key, 1/2/4/16-bit samples, YCbCr) into one of
// these; an encoder takes the same layout and writes what its format can.
//
// Nothing here throws. Every call that can fail returns false (or null) with
// `error` set to a message (os/message.h) that names the real reason,
// without the file name ("truncated JPEG after row 1234", "PNG CRC error in
// IDAT" in English); the tools put the file name in front and render it in
// the user's language. Notices are messages too. Files are borrowed: the caller opens
// and closes them, and positions a decoder's file at its start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "os/message.h"

enum class FileFormat { Unknown, Png, Jpeg, Bmp, Tiff, Webp };

// Pixel density as the file states it. unit Aspect: only the ratio x : y is
// known (JFIF units 0, PNG pHYs unit 0). x == 0 or y == 0: none stated.
enum class DensityUnit : uint8_t { Aspect, PerInch, PerCentimetre, PerMetre };
struct Density {
    DensityUnit unit = DensityUnit::Aspect;
    uint32_t x = 0;
    uint32_t y = 0;
};

// One PNG text chunk (tEXt, zTXt, iTXt), or a JPEG comment (COM) under the
// keyword "Comment". keyword: 1..79 Latin-1 bytes as PNG allows; text UTF-8.
// language and translatedKeyword: an iTXt's language tag (ASCII) and
// keyword in that language (UTF-8); empty for the others.
struct TextEntry {
    std::string keyword;
    std::string text;
    std::string language;
    std::string translatedKeyword;
};

// PNG's cHRM: the CIE x, y of the white point and the primaries, each
// times 100000.
struct Chromaticities {
    uint32_t whiteX = 0, whiteY = 0;
    uint32_t redX = 0, redY = 0;
    uint32_t greenX = 0, greenY = 0;
    uint32_t blueX = 0, blueY = 0;
};

// A JPEG APPn segment kept as its bytes, for a JPEG output to write back
// unchanged: IPTC (APP13 "Photoshop 3.0"), extended XMP, FlashPix, the
// makers' segments. Not those the encoders write themselves (JFIF, EXIF,
// the first XMP packet, ICC, Adobe, MPF).
struct JpegSegment {
    uint8_t marker = 0;          // 0xE0 + n for APPn
    std::vector<uint8_t> data;   // what follows the length field, at most 65533 bytes
};

// An image an MPF index lists after the primary one (an HDR gain map, a
// depth map, a preview): a whole JPEG file, SOI to EOI, as stored.
struct MpfImage {
    uint32_t attribute = 0;      // the MP entry's attribute (the image's type in its low 24 bits)
    std::string name;            // what it is, for notices: a catalogue id ("name-hdr-gain-map", ...)
    std::vector<uint8_t> bytes;
};

struct ImageMetadata {
    std::vector<uint8_t> icc;    // whole ICC profile, as embedded
    std::vector<uint8_t> exif;   // TIFF structure from its "II*\0"/"MM\0*" header on
    std::string xmp;             // the XMP packet (UTF-8 XML)
    Density density;
    std::vector<TextEntry> text;  // in file order; the XMP packet is not among them
    // PNG's colour chunks, each kept only where the file had that chunk
    // (PNG holds them; JPEG and BMP name them in a notice), in the terms of
    // the decoded rows: 8-bit samples, palette resolved.
    uint32_t gamma = 0;                  // gAMA: the file's gamma times 100000; 0: none
    bool hasChromaticities = false;      // cHRM
    Chromaticities chromaticities;
    int srgbIntent = -1;                 // sRGB: rendering intent 0..3; -1: none
    std::vector<uint8_t> cicp;           // cICP's 4 bytes (primaries, transfer, matrix, full range); empty: none
    uint8_t significantBits[4] = {};     // sBIT for each channel of the rows (1..8); all 0: none
    bool hasBackground = false;          // bKGD
    uint8_t background[3] = {};          // R G B, equal for a grey image
    // A JPEG's other segments and images (imageio/jpeg_markers.h). PNG
    // holds the IPTC one (APP13) as its "Raw profile type iptc" text.
    std::vector<JpegSegment> segments;   // in file order
    std::vector<uint8_t> mpf;            // the MPF segment's bytes ("MPF\0" on), indexing mpfImages
    std::vector<MpfImage> mpfImages;     // in the index's order, after the primary
    uint64_t trailerBytes = 0;           // bytes after the image's end that no MPF entry holds (dropped)
};

// JPEG chroma subsampling, by the luma sampling factors against the
// chroma's: 4:4:4 1x1, 4:2:2 2x1, 4:2:0 2x2, 4:4:0 1x2. Auto: for an
// encoder, 4:4:4 at quality >= 90, else 4:2:0 (ChosenSubsampling); read
// from a file, grey or none of the four.
enum class Subsampling { Auto, S444, S422, S420, S440 };

// How a JPEG input was coded, as its header says: what a JPEG output keeps
// unless told otherwise. Other formats leave it as it starts.
struct JpegCoding {
    int quality = 0;  // estimated from the quantisation tables, 1..100 (jpeg_quality.h); 0: unknown
    Subsampling subsampling = Subsampling::Auto;
    bool progressive = false;
};

struct ImageHeader {
    int32_t width = 0;
    int32_t height = 0;
    int channels = 3;     // bytes a pixel of every row (see above)
    int sourceBits = 8;   // bits per sample as stored (16: reduced to 8)
    bool wholeImageHeld = false;  // interlaced PNG, progressive JPEG: decoded once, held
    bool lossySource = false;     // the pixels come from lossy coding (JPEG, lossy WebP)
    ImageMetadata meta;
    JpegCoding jpeg;
};

// How much a decoder lets pass of what the libraries warn about (--fail-on;
// the table of flaws is imageio/decode_warnings.h).
//   Warning  any warning about the pixels' data refuses the file;
//   Damage   a file is refused when pixels are missing or damaged; flaws
//            that leave every pixel whole (stray bytes between markers,
//            extra data after the last row, a damaged ancillary chunk,
//            which is dropped) pass with a notice;
//   None     what decodes is kept: rows that cannot be read are filled
//            (Codec::unreadFill; alpha 0) and a notice names the first one.
enum class FailLevel { Warning, Damage, None };

struct DecodeLimits {
    uint64_t maxPixels = 2147483647u;  // width * height above this is refused
    int32_t maxWidth = INT32_MAX;      // wider is refused (the filter's block must fit)
    FailLevel failOn = FailLevel::Damage;
    // Threads a decoder may decode on (a baseline JPEG with restart
    // markers, in bands); at least 1. The rows never depend on it.
    int threads = 1;
};

// What a decoder let pass while its rows were read, for the user once every
// row is read: the notices (each once, however often a restart met the
// flaw again), and under FailLevel::None the first row (from 0) that may
// not be what the file meant, or -1.
struct DecodeReport {
    std::vector<Message> notices;
    int32_t firstDamagedRow = -1;
};

// Decodes rows 0, 1, 2 ... of one file, each once, in order.
struct RowDecoder {
    virtual ~RowDecoder() = default;
    // The next row into `row` (width * channels bytes). False at a damaged
    // or truncated file, or after the last row, with `error` saying why.
    virtual bool ReadRow(uint8_t* row, Message& error) = 0;
    // Starts again at row 0 (the file is read again from its start, unless
    // the image is held whole).
    virtual bool Restart(Message& error) = 0;
    // What was let pass so far (see DecodeReport).
    virtual DecodeReport Report() const { return DecodeReport(); }
};

// What opening a decoder gives: the decoder, ready for row 0, with the
// header (and what metadata comes before the pixels); or no decoder and
// `error`. `notices` are one-line notes for the user about what was
// changed ("16-bit samples reduced to 8 bits"); `format` is the one sniffed.
struct OpenedDecoder {
    std::unique_ptr<RowDecoder> decoder;
    ImageHeader header;
    std::vector<Message> notices;
    Message error;
    FileFormat format = FileFormat::Unknown;
};

struct EncodeOptions {
    int jpegQuality = 92;            // 1 .. 100
    Subsampling subsampling = Subsampling::Auto;
    bool jpegProgressive = false;
    int pngCompression = -1;         // 0 .. 9; -1: the fast default (TIFF's Deflate too; 0: none)
    // WebP: lossless or lossy as asked (never both), else lossless unless
    // the input was lossy (ImageHeader::lossySource); lossy at webpQuality,
    // 1 .. 100, -1: libwebp's default.
    bool webpLossless = false;
    bool webpLossy = false;
    int webpQuality = -1;
    // Threads an encoder may compress on (PNG's deflate); at least 1. The
    // file's bytes never depend on it.
    int threads = 1;
    // Whether the encoder may go back over what it wrote (a file, not a
    // pipe): a JPEG's MPF index is set once its images' offsets are known.
    bool canGoBack = true;
};

// The subsampling a colour JPEG is written with: options.subsampling, or
// for Auto the rule by quality. Never Auto.
Subsampling ChosenSubsampling(const EncodeOptions& options);

// "4:4:4", "4:2:2", "4:2:0", "4:4:0"; "automatic" for Auto.
const char* SubsamplingName(Subsampling subsampling);

// Encodes rows 0, 1, 2 ... in order, each once.
struct RowEncoder {
    virtual ~RowEncoder() = default;
    // The next row (width * header.channels bytes). False when the file
    // cannot be written, with the system's reason ("No space left on device").
    virtual bool WriteRow(const uint8_t* row, Message& error) = 0;
    // After the last row: completes and flushes the file.
    virtual bool Finish(Message& error) = 0;
};

// What opening an encoder gives: the encoder, ready for row 0, or none and
// `error` (a size the format cannot hold: "width 100000 exceeds the limit
// 65500 of JPEG"). What cannot be kept is said in `notices` ("alpha channel
// dropped: JPEG has none").
struct OpenedEncoder {
    std::unique_ptr<RowEncoder> encoder;
    std::vector<Message> notices;
    Message error;
};

// ---- The codec table ----------------------------------------------------
//
// One entry a format; the rest of the program asks the table about
// formats and never switches on one.
struct Codec {
    FileFormat format;
    const char* name;                   // "PNG"; in lower case it is --format's value
    std::vector<const char*> extensions;  // without the dot; the first is the usual one
    // Whether `bytes` (the file's first ones, as many as there are up to
    // kSniffBytes) start this format's signature.
    bool (*sniff)(const uint8_t* bytes, size_t count);
    // The format's own opener and encoder opener. OpenDecoder and
    // OpenEncoder put them behind the checks every codec shares.
    OpenedDecoder (*openDecoder)(std::FILE* file, const DecodeLimits& limits);
    OpenedEncoder (*openEncoder)(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);
    // The sample a row that cannot be read is filled with under
    // FailLevel::None (alpha is 0): 128 for JPEG, as libjpeg fills the
    // blocks it has no data for; 0 (black) for the others.
    uint8_t unreadFill = 0;
    // Whether every file of the format is lossy-coded (JPEG): its decoder's
    // header says ImageHeader::lossySource.
    bool lossy = false;
};

constexpr size_t kSniffBytes = 16;  // a header-less DIB shows its planes and bit count by byte 16

// Every codec, in the order messages list them (PNG, JPEG, BMP).
const std::vector<Codec>& Codecs();

// The entry of `format` in `codecs`, or null for Unknown.
const Codec* CodecOf(FileFormat format, const std::vector<Codec>& codecs = Codecs());

// The format whose signature starts `bytes`, or Unknown.
FileFormat SniffFormat(const uint8_t* bytes, size_t count);

// The format named by the extension of `path` (.png, .jpg, .jpeg, .jpe,
// .bmp, .dib; any case), or Unknown.
FileFormat FormatOfExtension(const std::string& path);

// The format `--format` names: its name in lower case ("png", "jpeg",
// "bmp") or any of its extensions ("jpg", "jpe", "dib"); else Unknown.
FileFormat FormatNamed(const std::string& name);

// "PNG", "JPEG", "BMP"; "unknown" for Unknown.
const char* FormatName(FileFormat format);

// ".png", ".jpg", ".bmp": the extension an output of `format` is given.
std::string UsualExtension(FileFormat format);

// "PNG, JPEG, BMP, TIFF or WebP" and ".png, .jpg, .bmp, .tif or .webp": the formats, for messages.
std::string FormatNameList();
std::string UsualExtensionList();
// The same as words for a message's list (os/message.h's Either, Listed):
// each format's name, each usual extension, in the table's order.
std::vector<Message> FormatNameWords();
std::vector<Message> UsualExtensionWords();

// ---- Opening a file ------------------------------------------------------

// Sniffs the file's first bytes and opens the matching codec's decoder,
// which checks the header against `limits` and against what the file can
// hold. Unknown formats get "not a PNG, JPEG, BMP, TIFF or WebP file". The decoder
// hands out each row once, in order, and keeps its first error: every call
// after a failure says it again, until a Restart succeeds. Under
// FailLevel::None a failing row and every row after it are filled instead
// (the report's notice names the first), and ReadRow does not fail.
// `codecs`: the table to look in (the job's tests hand in stand-in codecs).
OpenedDecoder OpenDecoder(std::FILE* file, const DecodeLimits& limits,
                          const std::vector<Codec>& codecs = Codecs());

// Opens the encoder of `format`, which writes the header and the metadata
// its format can hold. The encoder takes exactly header.height rows, then
// Finish, and keeps its first error as the decoder does.
OpenedEncoder OpenEncoder(FileFormat format, std::FILE* file, const ImageHeader& header,
                          const EncodeOptions& options, const std::vector<Codec>& codecs = Codecs());

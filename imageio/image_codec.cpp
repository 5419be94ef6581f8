// The codec table, and the questions about formats it answers: which codec
// a file needs, by its first bytes (input), by its name's extension or by
// --format (output), and what a format is called; and the JPEG chroma
// subsampling an encoder's options ask for.
#include "imageio/codec_internals.h"

#include "imageio/bmp_format.h"

#include <cctype>
#include <cstring>

namespace {

bool IsPng(const uint8_t* bytes, size_t count) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The count is tested first, so a file shorter than the signature is turned down without
    // reading past its bytes.
    return count >= 8 && std::memcmp(bytes, kPng, 8) == 0;
}

bool IsJpeg(const uint8_t* bytes, size_t count) {
    // The start-of-image marker, then the 0xff that opens the next marker; that marker's type is
    // left open, since it differs between JPEG files.
    return count >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

// "BM", or a DIB that starts with its info header (bmp_format.h).
bool IsBmp(const uint8_t* bytes, size_t count) {
    return (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M') || IsHeaderlessDib(bytes, count);
}

// Classic TIFF ("II*\0", "MM\0*") and BigTIFF ("II+\0", "MM\0+"), either byte order.
bool IsTiff(const uint8_t* bytes, size_t count) {
    if (count < 4) return false;
    return (bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0) ||
           (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43));
}

// "RIFF", its size, "WEBP".
bool IsWebp(const uint8_t* bytes, size_t count) {
    // Bytes 4 to 7 hold the size, which varies by file and is not compared.
    return count >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

std::string LowerCase(std::string text) {
    // The cast to unsigned char is needed: std::tolower is undefined for the negative values a
    // plain char can have with non-ASCII bytes.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "a, b or c" of one field of every codec.
template <typename Field>
std::string ListOf(Field field) {
    std::string list;
    const std::vector<Codec>& codecs = Codecs();
    for (size_t i = 0; i < codecs.size(); ++i) {
        // The separator goes before each item but the first, and the last one gets " or ": the
        // table's names give "PNG, JPEG, BMP, TIFF or WebP".
        if (i > 0) list += i + 1 == codecs.size() ? " or " : ", ";
        list += field(codecs[i]);
    }
    return list;
}

}  // namespace

const std::vector<Codec>& Codecs() {
    // Built on the first call and kept until the program ends, so pointers to its entries stay
    // good. Order counts twice: sniffing takes the first entry that accepts the bytes, and the
    // first extension of each entry is the one UsualExtension gives, so no extension list may be
    // empty.
    static const std::vector<Codec> kCodecs = {
        {FileFormat::Png, "PNG", {"png"}, IsPng, OpenPngDecoder, OpenPngEncoder},
        {FileFormat::Jpeg, "JPEG", {"jpg", "jpeg", "jpe"}, IsJpeg, OpenJpegDecoder, OpenJpegEncoder, 128, true},
        {FileFormat::Bmp, "BMP", {"bmp", "dib"}, IsBmp, OpenBmpDecoder, OpenBmpEncoder},
        {FileFormat::Tiff, "TIFF", {"tif", "tiff"}, IsTiff, OpenTiffDecoder, OpenTiffEncoder},
        {FileFormat::Webp, "WebP", {"webp"}, IsWebp, OpenWebpDecoder, OpenWebpEncoder},
    };
    return kCodecs;
}

// The pointer leads into `codecs` itself, so it lasts only as long as that vector does, unchanged.
// Null when no entry has the format, as for Unknown with the built-in table.
const Codec* CodecOf(FileFormat format, const std::vector<Codec>& codecs) {
    for (const Codec& codec : codecs) {
        if (codec.format == format) return &codec;
    }
    return nullptr;
}

FileFormat SniffFormat(const uint8_t* bytes, size_t count) {
    for (const Codec& codec : Codecs()) {
        if (codec.sniff(bytes, count)) return codec.format;
    }
    return FileFormat::Unknown;
}

FileFormat FormatOfExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot before the last separator belongs to a directory: "scans.png/page" has no extension.
    // Both kinds of slash count as separators on every platform.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return FileFormat::Unknown;
    }
    // "photo.JPG" is looked up as "jpg"; a path ending in a dot gives an empty string, which
    // matches no entry.
    const std::string extension = LowerCase(path.substr(dot + 1));
    for (const Codec& codec : Codecs()) {
        for (const char* known : codec.extensions) {
            if (extension == known) return codec.format;
        }
    }
    return FileFormat::Unknown;
}

// Only the table's side is put in lower case: "webp" and "jpg" are found, "PNG" is Unknown unless
// the caller lowers it first. Extensions are accepted as names too, so "tif" and "tiff" both give
// TIFF.
FileFormat FormatNamed(const std::string& name) {
    for (const Codec& codec : Codecs()) {
        if (name == LowerCase(codec.name)) return codec.format;
        for (const char* extension : codec.extensions) {
            if (name == extension) return codec.format;
        }
    }
    return FileFormat::Unknown;
}

const char* FormatName(FileFormat format) {
    const Codec* codec = CodecOf(format);
    return codec != nullptr ? codec->name : "unknown";
}

std::string UsualExtension(FileFormat format) {
    const Codec* codec = CodecOf(format);
    return codec != nullptr ? std::string(".") + codec->extensions.front() : std::string();
}

std::string FormatNameList() {
    return ListOf([](const Codec& codec) { return std::string(codec.name); });
}

std::string UsualExtensionList() {
    return ListOf([](const Codec& codec) { return std::string(".") + codec.extensions.front(); });
}

// The same names as FormatNameList, but left as separate words, so that the message they go into
// does the joining (Either in checked_codec.cpp).
std::vector<Message> FormatNameWords() {
    std::vector<Message> words;
    for (const Codec& codec : Codecs()) words.push_back(Word(codec.name));
    return words;
}

std::vector<Message> UsualExtensionWords() {
    std::vector<Message> words;
    for (const Codec& codec : Codecs()) words.push_back(Word(std::string(".") + codec.extensions.front()));
    return words;
}

Subsampling ChosenSubsampling(const EncodeOptions& options) {
    if (options.subsampling != Subsampling::Auto) return options.subsampling;
    // Only Auto gets here, as an explicit choice wins at any quality. Quality 90 keeps full chroma
    // resolution (4:4:4); 89 halves it both ways (4:2:0).
    return options.jpegQuality >= 90 ? Subsampling::S444 : Subsampling::S420;
}

const char* SubsamplingName(Subsampling subsampling) {
    switch (subsampling) {
        case Subsampling::S444: return "4:4:4";
        case Subsampling::S422: return "4:2:2";
        case Subsampling::S420: return "4:2:0";
        case Subsampling::S440: return "4:4:0";
        case Subsampling::Auto: break;
    }
    return "automatic";
}

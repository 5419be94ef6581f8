// Writes PNGs with the encoder on all processors, each beside its pixels
// as a raw file, for png_check.py to decode on its own:
//   png_check_writer FOLDER
// FOLDER/good gets NAME.png + NAME.raw, NAME = WIDTHxHEIGHT-cCHANNELS-lLEVEL
// (level -1: the default); FOLDER/bad gets the same made wrong in one place
// each (a pixel, an IDAT CRC, the Adler-32), which the script must reject.
#include "png_pictures.h"
#include "tests/support/files.h"
#include "threads/threads.h"

#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
    int width, height, channels, compression;
};

const Case kCases[] = {
    {1, 1, 1, -1},    {1, 1, 2, 9},     {1, 1, 3, 0},     {1, 1, 4, -1},  {1, 300, 3, -1},
    {300, 1, 4, -1},  {257, 133, 1, -1}, {1000, 300, 3, -1}, {611, 400, 2, 9}, {480, 350, 4, 6},
    {2, 70000, 1, -1}, {50000, 4, 3, -1}, {640, 400, 3, 0},  {999, 201, 4, 1},
};

bool Encode(const Case& c, std::vector<uint8_t>& png, std::vector<uint8_t>& pixels) {
    pixels = PhotoPixels(c.width, c.height, c.channels);
    EncodeOptions options;
    options.pngCompression = c.compression;
    options.threads = ProcessorCount();
    std::FILE* file = OpenTemporaryFile();
    if (file == nullptr) return false;
    std::string error;
    if (!EncodePngTo(file, PictureHeader(c.width, c.height, c.channels), pixels, options, error)) {
        std::fprintf(stderr, "encoding failed: %s\n", error.c_str());
        std::fclose(file);
        return false;
    }
    png.resize(size_t(std::ftell(file)));
    std::rewind(file);
    const bool read = std::fread(png.data(), 1, png.size(), file) == png.size();
    std::fclose(file);
    return read;
}

std::string Name(const Case& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + "-c" + std::to_string(c.channels) + "-l" +
           std::to_string(c.compression);
}

bool Save(const std::string& folder, const std::string& name, const Bytes& png, const Bytes& pixels) {
    return WriteBytes(JoinPath(folder, name + ".png"), png) && WriteBytes(JoinPath(folder, name + ".raw"), pixels);
}

uint32_t Read32(const Bytes& png, size_t at) {
    return uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 | png[at + 3];
}

// Offset of the first or the last IDAT chunk (its length field); 0: none.
size_t FindIdat(const Bytes& png, bool last) {
    size_t found = 0;
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + Read32(png, at)) {
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) != "IDAT") continue;
        found = at;
        if (!last) break;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: png_check_writer FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string good = JoinPath(folder, "good");
    const std::string bad = JoinPath(folder, "bad");
    for (const std::string& path : {folder, good, bad}) {
        if (!PathExists(path) && !MakeFolder(path)) {
            std::fprintf(stderr, "cannot make %s\n", path.c_str());
            return 1;
        }
    }
    for (const Case& c : kCases) {
        Bytes png, pixels;
        if (!Encode(c, png, pixels) || !Save(good, Name(c), png, pixels)) {
            std::fprintf(stderr, "cannot write %s\n", Name(c).c_str());
            return 1;
        }
    }

    // The wrong ones, from one multi-block picture.
    const Case base = {400, 300, 3, -1};
    Bytes png, pixels;
    if (!Encode(base, png, pixels)) return 1;
    const size_t first = FindIdat(png, false);
    const size_t last = FindIdat(png, true);
    if (first == 0 || last == first) {
        std::fprintf(stderr, "expected several IDAT chunks\n");
        return 1;
    }
    Bytes pixel = pixels;
    pixel[pixel.size() / 2] ^= 1;
    Bytes crc = png;
    crc[first + 8 + Read32(png, first) + 1] ^= 0x40;  // in the first IDAT's CRC
    // The Adler-32 trailer ends the last IDAT; its CRC is made right again,
    // so that only the stream is wrong.
    Bytes adler = png;
    const uint32_t lastLength = Read32(png, last);
    adler[last + 8 + lastLength - 1] ^= 1;
    const uint32_t sum = uint32_t(crc32(0, adler.data() + last + 4, uInt(lastLength + 4)));
    for (int i = 0; i < 4; ++i) adler[last + 8 + lastLength + i] = uint8_t(sum >> (24 - 8 * i));
    if (!Save(bad, "pixel", png, pixel) || !Save(bad, "crc", crc, pixels) || !Save(bad, "adler", adler, pixels)) {
        std::fprintf(stderr, "cannot write the wrong files\n");
        return 1;
    }
    std::printf("wrote %zu pictures and 3 wrong ones into %s\n", sizeof kCases / sizeof kCases[0], folder.c_str());
    return 0;
}

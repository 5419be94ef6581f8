// Reading and writing image files with the stb decoder and encoder (compiled
// in stb_impl.cpp). The files themselves are read and written here, so that
// a missing file and a damaged one give different answers, and so that
// Windows file names outside the ANSI code page work.
#include "imageio/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>

#include "imageio/exit_codes.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

// Reads whole image files into memory, decodes them with stb and writes them back as PNG or BMP.
// Pixels live in one block as packed RGB, with alpha held apart; the block keeps room for four
// bytes a pixel, so SplitAlpha and JoinAlpha can convert in place on either side of stb.
// ReadFilterInput checks the output name and then runs ReadImageFile, which hands the bytes to
// DecodeImage. WriteImageFile and EncodeImage share Encode and differ in the callback that
// receives the encoded bytes. The pixel block goes back through stb's own free function, whether
// stb or MakeImage allocated it.
void PixelsFree::operator()(uint8_t* pixels) const { stbi_image_free(pixels); }

namespace {

std::FILE* OpenFile(const std::string& path, const char* mode) {
#if defined(_WIN32)
    // The source length -1 makes the count include the terminating null, so a valid path gives at
    // least 1, even an empty one; 0 means the path is not valid UTF-8.
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        // Callers build their message from errno, which the conversion does not set.
        errno = EINVAL;
        return nullptr;
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], length);
    std::wstring wideMode(mode, mode + std::strlen(mode));
    return _wfopen(wide.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

void RemoveFile(const std::string& path) {
#if defined(_WIN32)
    int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
    _wremove(wide.c_str());
#else
    std::remove(path.c_str());
#endif
}

bool IsDirectory(const std::string& path) {
#if defined(_WIN32)
    int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], length);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // A failed query returns a value with every bit set, the directory bit among them, so it has
    // to be ruled out before the bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat info;
    // A path that does not exist gives false here, which leaves it to the open that follows to
    // report the reason.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

// Moves the RGB bytes of an RGBA block to its front (forward: each write
// lands at or before the byte it replaces) and the alpha bytes aside.
void SplitAlpha(uint8_t* rgba, size_t count, std::vector<uint8_t>& alpha) {
    alpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // All three colours are read before any is written, because the ranges overlap: pixel 1 is
        // read from bytes 4..7 and written to 3..5, where byte 3 is pixel 0's alpha, already
        // saved.
        const uint8_t r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2];
        alpha[i] = rgba[4 * i + 3];
        rgba[3 * i] = r;
        rgba[3 * i + 1] = g;
        rgba[3 * i + 2] = b;
    }
}

// The reverse, in place, from the last pixel down.
void JoinAlpha(uint8_t* block, size_t count, const std::vector<uint8_t>& alpha) {
    // Going down keeps unread pixels intact: pixel i is written from byte 4i on, while the pixels
    // still to come end at byte 3i - 1. The locals matter here too: pixel 1 is read from bytes
    // 3..5 and written to 4..7.
    for (size_t i = count; i-- > 0;) {
        const uint8_t r = block[3 * i], g = block[3 * i + 1], b = block[3 * i + 2];
        block[4 * i] = r;
        block[4 * i + 1] = g;
        block[4 * i + 2] = b;
        block[4 * i + 3] = alpha[i];
    }
}

// Matches stb's write callback, with the output vector as context; each call adds its piece after
// the earlier ones.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change, so the bytes of other UTF-8 characters pass through and the
        // locale plays no part.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

}  // namespace

ReadResult DecodeImage(const std::vector<uint8_t>& bytes, Image& image) {
    if (bytes.empty()) return {ReadStatus::BadFormat, "the file is empty"};
    // stb takes the length as an int, so a larger size could not be passed on intact.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return {ReadStatus::BadFormat, "the file is too large to decode"};
    }
    const auto* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    // Reads only the header, to learn the channel count that decides the layout to ask for in the
    // full decode.
    if (!stbi_info_from_memory(data, size, &width, &height, &channels)) {
        return {ReadStatus::BadFormat, std::string("not a PNG, BMP or JPEG image (") +
                                           stbi_failure_reason() + ")"};
    }
    // Two channels are grey with alpha, four are RGBA. Grey is widened to RGB by the load below,
    // so a 2-channel file arrives as 4 bytes a pixel and a 1-channel file as 3.
    const bool withAlpha = channels == 2 || channels == 4;
    int gotChannels = 0;
    uint8_t* pixels = stbi_load_from_memory(data, size, &width, &height, &gotChannels,
                                            withAlpha ? 4 : 3);
    if (pixels == nullptr) {
        return {ReadStatus::BadFormat, std::string("cannot decode the image (") +
                                           stbi_failure_reason() + ")"};
    }
    // The caller's image is first touched here, after decoding has succeeded; a failed call leaves
    // its earlier contents alone.
    image.width = width;
    image.height = height;
    image.pixels.reset(pixels);
    image.hasAlpha = withAlpha;
    image.alpha.clear();
    if (withAlpha) {
        SplitAlpha(pixels, static_cast<size_t>(width) * static_cast<size_t>(height), image.alpha);
    }
    return {ReadStatus::Ok, ""};
}

ReadResult ReadImageFile(const std::string& path, Image& image) {
    // Tested before opening, since on POSIX systems a folder can be opened for reading and fails
    // only at the first read.
    if (IsDirectory(path)) return {ReadStatus::CannotOpen, "cannot read '" + path + "': it is a folder"};
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        return {ReadStatus::CannotOpen, "cannot open '" + path + "': " + std::strerror(errno)};
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so the stream is asked which it was while
    // it is still open.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return {ReadStatus::CannotOpen, "cannot read '" + path + "'"};
    ReadResult result = DecodeImage(bytes, image);
    if (result.status != ReadStatus::Ok) result.message = "'" + path + "': " + result.message;
    return result;
}

OutputFormat OutputFormatOf(const std::string& path) {
    const std::string lower = Lower(path);
    if (EndsWith(lower, ".png")) return OutputFormat::Png;
    if (EndsWith(lower, ".bmp")) return OutputFormat::Bmp;
    return OutputFormat::Unknown;
}

namespace {

// Encodes through `write(context, data, size)`, the way stb's writers take
// their output. The image is left as it was.
bool Encode(Image& image, OutputFormat format, stbi_write_func* write, void* context) {
    // Also keeps a null block away from JoinAlpha and stb.
    if (format == OutputFormat::Unknown || !image.pixels) return false;
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    const int channels = image.hasAlpha ? 4 : 3;
    uint8_t* block = image.pixels.get();
    if (image.hasAlpha) JoinAlpha(block, count, image.alpha);
    int ok = 0;
    if (format == OutputFormat::Png) {
        ok = stbi_write_png_to_func(write, context, image.width, image.height, channels, block,
                                    image.width * channels);
    } else {
        ok = stbi_write_bmp_to_func(write, context, image.width, image.height, channels, block);
    }
    // Runs whether or not the encoder succeeded, since the block must be packed RGB again for
    // every later user. The alpha split off is discarded because image.alpha still holds it.
    if (image.hasAlpha) {
        std::vector<uint8_t> unused;
        SplitAlpha(block, count, unused);
    }
    return ok != 0;
}

// Context for WriteToFile. stb's callback returns nothing, so a failed write is remembered here
// for WriteImageFile to check.
struct FileSink {
    std::FILE* file;
    bool failed;
};

void WriteToFile(void* context, void* data, int size) {
    auto* sink = static_cast<FileSink*>(context);
    const size_t bytes = static_cast<size_t>(size);
    // After the first short write later pieces are skipped, though the encoder runs on to its end.
    if (!sink->failed && std::fwrite(data, 1, bytes, sink->file) != bytes) sink->failed = true;
}

}  // namespace

bool EncodeImage(Image& image, OutputFormat format, std::vector<uint8_t>& bytes) {
    bytes.clear();
    return Encode(image, format, AppendBytes, &bytes);
}

bool WriteImageFile(const std::string& path, Image& image, OutputFormat format,
                    std::string& message) {
    // Checked before the open, because mode "wb" would already have emptied an existing file.
    if (format == OutputFormat::Unknown || !image.pixels) {
        message = "cannot encode the image for '" + path + "'";
        return false;
    }
    std::FILE* file = OpenFile(path, "wb");
    if (file == nullptr) {
        message = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Straight into the file: the encoded image is not held a second time.
    FileSink sink = {file, false};
    const bool encoded = Encode(image, format, WriteToFile, &sink);
    // Closing flushes what is still buffered, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || sink.failed || !closed) {
        message = encoded ? "cannot write '" + path + "'" : "cannot encode the image for '" + path + "'";
        // Comes after the close, as Windows does not normally delete a file that is still open; no
        // partial output stays behind.
        RemoveFile(path);
        return false;
    }
    return true;
}

Image MakeImage(int32_t width, int32_t height, bool withAlpha) {
    Image image;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    image.width = width;
    image.height = height;
    // At least one element is requested, because calloc may return null for zero and Encode takes
    // a null block as no image. With alpha each pixel gets 4 bytes, the room JoinAlpha needs: a 10
    // x 10 image takes 400 bytes, of which 300 hold RGB.
    image.pixels.reset(static_cast<uint8_t*>(std::calloc(count == 0 ? 1 : count, withAlpha ? 4 : 3)));
    image.hasAlpha = withAlpha;
    if (withAlpha) image.alpha.assign(count, 255);
    return image;
}

int ReadFilterInput(const std::string& input, const std::string& output, Image& image,
                    OutputFormat& format, std::string& message) {
    // The output name is settled first, so an unusable one is reported without reading or decoding
    // the input.
    format = OutputFormatOf(output);
    if (format == OutputFormat::Unknown) {
        message = "cannot write '" + output + "': name a .png or .bmp file";
        return kExitOutput;
    }
    const ReadResult read = ReadImageFile(input, image);
    message = read.message;
    if (read.status == ReadStatus::CannotOpen) return kExitInputMissing;
    if (read.status != ReadStatus::Ok) return kExitInputFormat;
    return kExitOk;
}

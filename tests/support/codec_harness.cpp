// The codec suites' shared harness (codec_harness.h).
#include "tests/support/codec_harness.h"

namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr size_t kCanaryBytes = 16;

}  // namespace

MemoryFile::MemoryFile(const Bytes& bytes) {
    file = OpenTemporaryFile();
    if (file != nullptr) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
    }
}

MemoryFile::~MemoryFile() {
    if (file != nullptr) std::fclose(file);
}

Bytes ContentsOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    Bytes bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

void ReadRows(RowDecoder& decoder, DecodedImage& image, int count) {
    const size_t stride = static_cast<size_t>(image.header.width) * image.header.channels;
    Bytes row(stride + kCanaryBytes);
    for (int i = 0; i < count; ++i) {
        std::fill(row.begin(), row.end(), kCanary);
        if (!decoder.ReadRow(row.data(), image.failure)) {
            image.error = English(image.failure);
            return;
        }
        for (size_t k = stride; k < row.size(); ++k) image.canariesIntact &= row[k] == kCanary;
        image.pixels.insert(image.pixels.end(), row.begin(), row.begin() + static_cast<std::ptrdiff_t>(stride));
        ++image.rowsRead;
    }
}

DecodedImage DecodeFile(FileFormat format, std::FILE* file, const DecodeLimits& limits) {
    DecodedImage image;
    if (file == nullptr) {
        image.failure = Msg("output-unwritable", {{"why", "no temporary file"}});
        image.error = English(image.failure);
        return image;
    }
    OpenedDecoder opened = OpenDecoderOf(format, file, limits);
    image.opened = opened.decoder != nullptr;
    image.failure = opened.error;
    image.error = English(opened.error);
    image.header = opened.header;
    image.notices = English(opened.notices);
    if (!image.opened) return image;
    ReadRows(*opened.decoder, image, image.header.height);
    image.complete = image.rowsRead == image.header.height;
    image.report = opened.decoder->Report();
    if (image.complete) {
        Bytes row(static_cast<size_t>(image.header.width) * image.header.channels);
        Message pastTheEnd;
        image.pastTheEnd = opened.decoder->ReadRow(row.data(), pastTheEnd) ? "another row" : English(pastTheEnd);
    }
    return image;
}

DecodedImage DecodeImage(FileFormat format, const Bytes& bytes, const DecodeLimits& limits) {
    MemoryFile memory(bytes);
    return DecodeFile(format, memory.file, limits);
}

std::string English(const Message& message) { return message.empty() ? std::string() : Render(message, Language::English); }

std::vector<std::string> English(const std::vector<Message>& messages) {
    std::vector<std::string> said;
    for (const Message& message : messages) said.push_back(English(message));
    return said;
}

bool HasNotice(const std::vector<Message>& notices, const std::string& part) { return HasNotice(English(notices), part); }

bool HasNotice(const std::vector<std::string>& notices, const std::string& part) {
    for (const std::string& notice : notices) {
        if (notice.find(part) != std::string::npos) return true;
    }
    return false;
}

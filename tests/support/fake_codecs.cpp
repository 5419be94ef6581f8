// Stand-in codecs for the tool layer's tests.
#include "tests/support/fake_codecs.h"

#include <cstring>

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t Get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kFakeHeaderBytes = 11;

struct FileDecoder : RowDecoder {
    std::FILE* file = nullptr;
    int32_t height = 0;
    size_t rowBytes = 0;
    int32_t next = 0;
    bool ReadRow(uint8_t* row, Message& error) override {
        if (next >= height) {
            error = LegacyText("no row after the last");
            return false;
        }
        if (std::fread(row, 1, rowBytes, file) != rowBytes) {
            error = LegacyText("truncated FK file after row " + std::to_string(next - 1));
            return false;
        }
        ++next;
        return true;
    }
    bool Restart(Message& error) override {
        ++FakeCodecs().restarts;
        next = 0;
        if (std::fseek(file, static_cast<long>(kFakeHeaderBytes), SEEK_SET) != 0) {
            error = LegacyText("cannot seek");
            return false;
        }
        return true;
    }
};

struct FileEncoder : RowEncoder {
    std::FILE* file = nullptr;
    size_t rowBytes = 0;
    int32_t next = 0;
    bool WriteRow(const uint8_t* row, Message& error) override {
        const FakeCodecControl& control = FakeCodecs();
        if (control.onWrite != nullptr) control.onWrite(next, control.onWriteContext);
        if (next == control.failWriteAtRow) {
            error = LegacyText("No space left on device");
            return false;
        }
        ++next;
        if (std::fwrite(row, 1, rowBytes, file) != rowBytes) {
            error = LegacyText("short write");
            return false;
        }
        return true;
    }
    bool Finish(Message& error) override {
        if (FakeCodecs().failFinish) {
            error = LegacyText("Input/output error");
            return false;
        }
        return std::fflush(file) == 0;
    }
};

}  // namespace

std::vector<uint8_t> RgbOf(const Pixels& image) {
    std::vector<uint8_t> rgb;
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    rgb.reserve(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &image.data[i * image.channels];
        for (int c = 0; c < 3; ++c) rgb.push_back(image.channels <= 2 ? p[0] : p[c]);
    }
    return rgb;
}

bool MemoryDecoder::ReadRow(uint8_t* row, Message& error) {
    ++reads;
    if (next == failAtRow) {
        error = LegacyText("damaged at row " + std::to_string(next));
        return false;
    }
    if (next >= image->height) {
        error = LegacyText("no row after the last");
        return false;
    }
    std::memcpy(row, image->Row(next), static_cast<size_t>(image->width) * image->channels);
    ++next;
    return true;
}

bool MemoryDecoder::Restart(Message&) {
    ++restarts;
    next = 0;
    return true;
}

bool MemoryEncoder::ReadyFor(const ImageHeader& header) {
    rowBytes = static_cast<size_t>(header.width) * header.channels;
    return true;
}

bool MemoryEncoder::WriteRow(const uint8_t* row, Message& error) {
    if (writes++ == failAtRow) {
        error = LegacyText("No space left on device");
        return false;
    }
    written.insert(written.end(), row, row + rowBytes);
    return true;
}

std::vector<uint8_t> FakeFileBytes(const Pixels& image) {
    std::vector<uint8_t> bytes = {'F', 'K'};
    Put32(bytes, static_cast<uint32_t>(image.width));
    Put32(bytes, static_cast<uint32_t>(image.height));
    bytes.push_back(static_cast<uint8_t>(image.channels));
    bytes.insert(bytes.end(), image.data.begin(), image.data.end());
    return bytes;
}

bool ParseFakeFile(const std::vector<uint8_t>& bytes, Pixels& image) {
    if (bytes.size() < kFakeHeaderBytes || bytes[0] != 'F' || bytes[1] != 'K') return false;
    image.width = static_cast<int32_t>(Get32(&bytes[2]));
    image.height = static_cast<int32_t>(Get32(&bytes[6]));
    image.channels = bytes[10];
    image.data.assign(bytes.begin() + kFakeHeaderBytes, bytes.end());
    return image.data.size() == static_cast<size_t>(image.width) * image.height * image.channels;
}

FakeCodecControl& FakeCodecs() {
    static FakeCodecControl control;
    return control;
}

void ResetFakeCodecs() { FakeCodecs() = FakeCodecControl{}; }

OpenedDecoder OpenFakeDecoder(std::FILE* file, const DecodeLimits& limits) {
    OpenedDecoder opened;
    uint8_t start[kFakeHeaderBytes];
    if (std::fread(start, 1, sizeof start, file) != sizeof start || start[0] != 'F' || start[1] != 'K') {
        opened.error = LegacyText("not an FK file");
        return opened;
    }
    ImageHeader& header = opened.header;
    header.width = static_cast<int32_t>(Get32(start + 2));
    header.height = static_cast<int32_t>(Get32(start + 6));
    header.channels = start[10];
    // The size checks are the tool's to make here: a fake that lets
    // everything through shows whether the tool checks on its own.
    (void)limits;
    auto decoder = std::make_unique<FileDecoder>();
    decoder->file = file;
    decoder->height = header.height;
    decoder->rowBytes = static_cast<size_t>(header.width > 0 ? header.width : 0) * header.channels;
    opened.notices = FakeCodecs().decoderNotices;
    opened.decoder = std::move(decoder);
    return opened;
}

OpenedEncoder OpenFakeEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& /*options*/) {
    OpenedEncoder opened;
    if (FakeCodecs().refuseEncoder) {
        opened.error = LegacyText("width " + std::to_string(header.width) + " exceeds the limit of the format");
        return opened;
    }
    Pixels shape;
    shape.width = header.width;
    shape.height = header.height;
    shape.channels = header.channels;
    std::vector<uint8_t> start = FakeFileBytes(shape);
    if (std::fwrite(start.data(), 1, start.size(), file) != start.size()) {
        opened.error = LegacyText("short write");
        return opened;
    }
    auto encoder = std::make_unique<FileEncoder>();
    encoder->file = file;
    encoder->rowBytes = static_cast<size_t>(header.width) * header.channels;
    opened.notices = FakeCodecs().encoderNotices;
    opened.encoder = std::move(encoder);
    return opened;
}

namespace {

// Every file is taken for an FK file: its opener says when it is not one.
bool AnyFile(const uint8_t*, size_t) { return true; }

}  // namespace

std::vector<Codec> FakeCodecTable(decltype(Codec::openDecoder) openDecoder,
                                  decltype(Codec::openEncoder) openEncoder) {
    std::vector<Codec> table = Codecs();
    for (Codec& codec : table) {
        codec.sniff = AnyFile;
        codec.openDecoder = openDecoder;
        codec.openEncoder = openEncoder;
    }
    return table;
}

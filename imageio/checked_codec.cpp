// OpenDecoder and OpenEncoder: the codec the table names for a file, behind
// the checks every format shares, so that each codec does only its format:
//   - a header an encoder is given has 1 x 1 pixels or more, of 1 to 4
//     channels (a decoder's is checked the same before it is handed out);
//   - rows are counted: no row after the last, and Finish only after it;
//   - the codec's first error is kept: a codec is never called again after it
//     failed (libpng and libjpeg cannot go on after their error jump), and
//     every later call says the same, until a decoder's Restart succeeds.
#include "imageio/codec_internals.h"

#include <utility>

namespace {

bool UsableHeader(const ImageHeader& header) {
    return header.width >= 1 && header.height >= 1 && header.channels >= 1 && header.channels <= 4;
}

std::string NoRowAfterTheLast(int32_t height) {
    return "no row after the last (" + std::to_string(height) + ")";
}

class CheckedDecoder final : public RowDecoder {
public:
    CheckedDecoder(std::unique_ptr<RowDecoder> codec, int32_t height)
        : codec_(std::move(codec)), height_(height) {}

    bool ReadRow(uint8_t* row, std::string& error) override {
        if (!failure_.empty()) return Again(error);
        if (next_ >= height_) {
            error = NoRowAfterTheLast(height_);
            return false;
        }
        if (!codec_->ReadRow(row, error)) return Keep(error);
        ++next_;
        return true;
    }

    bool Restart(std::string& error) override {
        if (!codec_->Restart(error)) return Keep(error);
        failure_.clear();
        next_ = 0;
        return true;
    }

private:
    bool Keep(const std::string& error) {
        failure_ = error;
        return false;
    }
    bool Again(std::string& error) const {
        error = failure_;
        return false;
    }

    std::unique_ptr<RowDecoder> codec_;
    int32_t height_;
    int32_t next_ = 0;
    std::string failure_;
};

class CheckedEncoder final : public RowEncoder {
public:
    CheckedEncoder(std::unique_ptr<RowEncoder> codec, const char* name, int32_t height)
        : codec_(std::move(codec)), name_(name), height_(height) {}

    bool WriteRow(const uint8_t* row, std::string& error) override {
        if (!failure_.empty()) return Again(error);
        if (next_ >= height_) {
            error = NoRowAfterTheLast(height_);
            return false;
        }
        if (!codec_->WriteRow(row, error)) return Keep(error);
        ++next_;
        return true;
    }

    bool Finish(std::string& error) override {
        if (!failure_.empty()) return Again(error);
        if (next_ != height_) {  // the caller's slip, not the codec's: not kept
            error = name_ + " incomplete: " + std::to_string(next_) + " of " + std::to_string(height_) +
                    " rows written";
            return false;
        }
        if (!codec_->Finish(error)) return Keep(error);
        failure_ = "the " + name_ + " file is already finished";
        return true;
    }

private:
    bool Keep(const std::string& error) {
        failure_ = error;
        return false;
    }
    bool Again(std::string& error) const {
        error = failure_;
        return false;
    }

    std::unique_ptr<RowEncoder> codec_;
    std::string name_;
    int32_t height_;
    int32_t next_ = 0;
    std::string failure_;
};

OpenedDecoder Checked(OpenedDecoder opened) {
    if (opened.decoder == nullptr) return opened;
    if (!UsableHeader(opened.header)) {
        opened.decoder.reset();
        opened.error = "the decoder gave no usable image size";
        return opened;
    }
    opened.decoder = std::make_unique<CheckedDecoder>(std::move(opened.decoder), opened.header.height);
    return opened;
}

const Codec* Find(const std::vector<Codec>& codecs, FileFormat format) {
    for (const Codec& codec : codecs) {
        if (codec.format == format) return &codec;
    }
    return nullptr;
}

OpenedDecoder OpenWith(const Codec* codec, std::FILE* file, const DecodeLimits& limits) {
    if (codec == nullptr) {
        OpenedDecoder none;
        none.error = "not a " + FormatNameList() + " file";
        return none;
    }
    OpenedDecoder opened = Checked(codec->openDecoder(file, limits));
    opened.format = codec->format;
    return opened;
}

}  // namespace

OpenedDecoder OpenDecoderOf(FileFormat format, std::FILE* file, const DecodeLimits& limits) {
    return OpenWith(CodecOf(format), file, limits);
}

OpenedDecoder OpenDecoder(std::FILE* file, const DecodeLimits& limits, const std::vector<Codec>& codecs) {
    uint8_t start[kSniffBytes] = {};
    const size_t count = std::fread(start, 1, sizeof start, file);
    std::rewind(file);
    const Codec* sniffed = nullptr;
    for (const Codec& codec : codecs) {
        if (sniffed == nullptr && codec.sniff(start, count)) sniffed = &codec;
    }
    if (sniffed == nullptr) {
        OpenedDecoder none;
        none.error = count == 0 ? "empty file" : "not a " + FormatNameList() + " file";
        return none;
    }
    return OpenWith(sniffed, file, limits);
}

OpenedEncoder OpenEncoder(FileFormat format, std::FILE* file, const ImageHeader& header,
                          const EncodeOptions& options, const std::vector<Codec>& codecs) {
    const Codec* codec = Find(codecs, format);
    OpenedEncoder refused;
    if (codec == nullptr) {
        refused.error = "the output format is not " + FormatNameList();
        return refused;
    }
    const std::string name = codec->name;
    if (header.width < 1 || header.height < 1) {
        refused.error = name + " image of " + std::to_string(header.width) + " x " +
                        std::to_string(header.height) + " pixels cannot be written";
        return refused;
    }
    if (header.channels < 1 || header.channels > 4) {
        refused.error = "cannot write " + std::to_string(header.channels) + " channels a pixel as " + name;
        return refused;
    }
    OpenedEncoder opened = codec->openEncoder(file, header, options);
    if (opened.encoder != nullptr) {
        opened.encoder = std::make_unique<CheckedEncoder>(std::move(opened.encoder), codec->name, header.height);
    }
    return opened;
}

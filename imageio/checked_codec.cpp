// OpenDecoder and OpenEncoder: the codec the table names for a file, behind
// the checks every format shares, so that each codec does only its format:
//   - a header an encoder is given has 1 x 1 pixels or more, of 1 to 4
//     channels (a decoder's is checked the same before it is handed out);
//   - rows are counted: no row after the last, and Finish only after it;
//   - the codec's first error is kept: a codec is never called again after it
//     failed (libpng and libjpeg cannot go on after their error jump), and
//     every later call says the same, until a decoder's Restart succeeds;
//   - under FailLevel::None a decoder's failing row and every row after it
//     are filled instead (the codec's unreadFill, alpha 0), for every
//     format alike, and the report says from which row.
#include "imageio/codec_internals.h"

#include "imageio/decode_warnings.h"

#include <cstring>

#include <utility>

namespace {

bool UsableHeader(const ImageHeader& header) {
    return header.width >= 1 && header.height >= 1 && header.channels >= 1 && header.channels <= 4;
}

// What both wrappers keep: the rows handed over so far and the first error.
struct RowGate {
    int32_t height = 0;
    int32_t next = 0;
    Message failure;

    // Whether the next row must be refused: after a failure, or after the last.
    bool Refuses(Message& error) const {
        if (!failure.empty()) {
            error = failure;
            return true;
        }
        if (next >= height) {
            error = Msg("codec-no-row-after-last", {{"height", std::to_string(height)}});
            return true;
        }
        return false;
    }
    // The codec's answer for the row: counted, or its error kept.
    bool Passed(bool ok, const Message& error) {
        if (!ok) failure = error;
        next += ok ? 1 : 0;
        return ok;
    }
};

// A row's worth of the fill: `fill` in every sample, 0 in alpha.
struct RowFill {
    size_t width = 0;
    int channels = 0;
    uint8_t fill = 0;

    void Into(uint8_t* row) const {
        std::memset(row, fill, width * static_cast<size_t>(channels));
        if (channels == 2 || channels == 4) {
            for (size_t x = 0; x < width; ++x) row[x * channels + channels - 1] = 0;
        }
    }
};

class CheckedDecoder final : public RowDecoder {
public:
    CheckedDecoder(std::unique_ptr<RowDecoder> codec, const ImageHeader& header, FailLevel failOn, uint8_t fill)
        : codec_(std::move(codec)), failOn_(failOn) {
        gate_.height = header.height;
        fill_ = {static_cast<size_t>(header.width), header.channels, fill};
    }

    bool ReadRow(uint8_t* row, Message& error) override {
        if (gate_.Refuses(error)) return false;
        if (filledFrom_ < 0 || gate_.next < filledFrom_) {
            if (codec_->ReadRow(row, error)) return gate_.Passed(true, error);
            if (failOn_ != FailLevel::None) return gate_.Passed(false, error);
            filledFrom_ = gate_.next;
            filledNotice_ = FilledRowsNotice(error, filledFrom_, gate_.height, fill_.fill);
        }
        fill_.Into(row);  // the codec is not asked again: it cannot go on
        return gate_.Passed(true, error);
    }

    DecodeReport Report() const override {
        DecodeReport report = codec_->Report();
        if (filledFrom_ >= 0) {
            report.notices.push_back(filledNotice_);
            if (report.firstDamagedRow < 0 || filledFrom_ < report.firstDamagedRow) {
                report.firstDamagedRow = filledFrom_;
            }
        }
        return report;
    }

    bool Restart(Message& error) override {
        if (!codec_->Restart(error)) {
            gate_.failure = error;
            return false;
        }
        gate_.failure = Message();
        gate_.next = 0;
        return true;
    }

private:
    std::unique_ptr<RowDecoder> codec_;
    RowGate gate_;
    FailLevel failOn_;
    RowFill fill_;
    int32_t filledFrom_ = -1;  // FailLevel::None: the first row filled, -1 none
    Message filledNotice_;
};

class CheckedEncoder final : public RowEncoder {
public:
    CheckedEncoder(std::unique_ptr<RowEncoder> codec, const char* name, int32_t height)
        : codec_(std::move(codec)), name_(name) {
        gate_.height = height;
    }

    bool WriteRow(const uint8_t* row, Message& error) override {
        return !gate_.Refuses(error) && gate_.Passed(codec_->WriteRow(row, error), error);
    }

    bool Finish(Message& error) override {
        if (!gate_.failure.empty()) {
            error = gate_.failure;
            return false;
        }
        if (gate_.next != gate_.height) {  // the caller's slip, not the codec's: not kept
            error = Msg("codec-incomplete", {{"format", name_}, {"written", std::to_string(gate_.next)},
                                             {"height", std::to_string(gate_.height)}});
            return false;
        }
        if (!codec_->Finish(error)) {
            gate_.failure = error;
            return false;
        }
        gate_.failure = Msg("codec-already-finished", {{"format", name_}});
        return true;
    }

private:
    std::unique_ptr<RowEncoder> codec_;
    std::string name_;
    RowGate gate_;
};

OpenedDecoder Checked(OpenedDecoder opened, FailLevel failOn, uint8_t fill) {
    if (opened.decoder == nullptr) return opened;
    if (!UsableHeader(opened.header)) {
        opened.decoder.reset();
        opened.error = Msg("codec-no-usable-size");
        return opened;
    }
    opened.decoder = std::make_unique<CheckedDecoder>(std::move(opened.decoder), opened.header, failOn, fill);
    return opened;
}

OpenedDecoder OpenWith(const Codec* codec, std::FILE* file, const DecodeLimits& limits) {
    if (codec == nullptr) {
        OpenedDecoder none;
        none.error = Msg("codec-not-an-image", {Either("formats", FormatNameWords())});
        return none;
    }
    OpenedDecoder opened = Checked(codec->openDecoder(file, limits), limits.failOn, codec->unreadFill);
    opened.format = codec->format;
    if (codec->lossy) opened.header.lossySource = true;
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
        none.error = count == 0 ? Msg("codec-empty-file") : Msg("codec-not-an-image", {Either("formats", FormatNameWords())});
        return none;
    }
    return OpenWith(sniffed, file, limits);
}

OpenedEncoder OpenEncoder(FileFormat format, std::FILE* file, const ImageHeader& header,
                          const EncodeOptions& options, const std::vector<Codec>& codecs) {
    const Codec* codec = CodecOf(format, codecs);
    OpenedEncoder refused;
    if (codec == nullptr) {
        refused.error = Msg("codec-output-format-unknown", {Either("formats", FormatNameWords())});
        return refused;
    }
    if (!UsableHeader(header)) {
        const std::string name = codec->name;
        refused.error = header.width < 1 || header.height < 1
                            ? Msg("codec-size-unwritable", {{"format", name}, {"width", std::to_string(header.width)},
                                                            {"height", std::to_string(header.height)}})
                            : Msg("codec-channels-unwritable", {{"format", name}, {"channels", std::to_string(header.channels)}});
        return refused;
    }
    OpenedEncoder opened = codec->openEncoder(file, header, options);
    if (opened.encoder != nullptr) {
        opened.encoder = std::make_unique<CheckedEncoder>(std::move(opened.encoder), codec->name, header.height);
    }
    return opened;
}

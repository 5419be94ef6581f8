// Walking RLE8 and RLE4 pixel data: runs, absolute runs with their padding,
// end of line, delta and end of bitmap, each checked against the image's
// bounds and the palette before a pixel is written.
//
// A row may be coded out to its stored width, the pixel width rounded up to
// 32 bits as an uncompressed row would be (some writers code the padding
// too); those pixels are dropped. Past that a run is an error.
#include "imageio/bmp_rle.h"

#include "os/file_position.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// One pixel of palette colour into the target, if the target holds its row.
void Put(const BmpLayout& layout, const BmpRleTarget& target, int64_t x, int64_t y,
         uint8_t index) {
    if (target.rows == nullptr || x >= layout.width || y < target.firstRow ||
        y >= target.firstRow + target.rowCount) {
        return;
    }
    uint8_t* pixel = target.rows + static_cast<size_t>(y - target.firstRow) * target.rowBytes +
                     static_cast<size_t>(x) * static_cast<size_t>(layout.channels);
    const uint8_t* colour = layout.palette[index];
    pixel[0] = colour[0];
    if (layout.channels == 3) {
        pixel[1] = colour[1];
        pixel[2] = colour[2];
    }
}

}  // namespace

bool BmpByteReader::Start(std::FILE* source, uint64_t from, uint64_t until) {
    file = source;
    offset = from;
    end = until;
    at = have = 0;
    if (buffer.size() != kReadChunk) buffer.assign(kReadChunk, 0);
    return SeekFile(file, from);
}

bool BmpByteReader::Next(uint8_t& byte) {
    if (at == have) {
        if (offset >= end) return false;
        const uint64_t left = end - offset;
        const size_t want = left < kReadChunk ? static_cast<size_t>(left) : kReadChunk;
        have = std::fread(buffer.data(), 1, want, file);
        at = 0;
        if (have == 0) return false;
    }
    byte = buffer[at++];
    ++offset;
    return true;
}

BmpRleResult WalkBmpRle(BmpByteReader& reader, const BmpLayout& layout, BmpRleState& state,
                        int64_t stopRow, const BmpRleTarget& target, int64_t bandRows,
                        std::vector<BmpRleCheckpoint>* checkpoints, Message& error) {
    const bool rle4 = layout.pixels == BmpPixels::Rle4;
    const int64_t width = static_cast<int64_t>(layout.stride * 8 / layout.bitCount);  // padded
    const int64_t height = layout.height;
    int64_t lastBand = checkpoints != nullptr && !checkpoints->empty() ? checkpoints->back().band : -1;
    auto bad = [&](Message what) {
        error = Msg("bmp-rle-bad", {{"row", std::to_string(state.y)}, Nested("why", std::move(what))});
        return BmpRleResult::Bad;
    };
    auto badIndex = [&](uint32_t index) {
        return bad(Msg("bmp-rle-palette-index",
                       {{"index", std::to_string(index)}, {"colours", std::to_string(layout.paletteCount)}}));
    };

    while (state.y < stopRow) {
        state.offset = reader.offset;
        if (checkpoints != nullptr && state.y / bandRows != lastBand) {
            lastBand = state.y / bandRows;
            checkpoints->push_back(BmpRleCheckpoint{lastBand, state});
        }
        uint8_t count = 0;
        uint8_t value = 0;
        if (!reader.Next(count)) {
            // Data that stops without its end-of-bitmap code is complete
            // only once every row is done.
            const bool complete = state.y >= height || (state.y == height - 1 && state.x >= layout.width);
            return complete ? BmpRleResult::Done : BmpRleResult::Truncated;
        }
        if (!reader.Next(value)) return BmpRleResult::Truncated;

        if (count > 0) {  // a run of one index (RLE4: two alternating)
            if (state.y >= height) return bad(Msg("bmp-rle-above-top"));
            if (state.x + count > width) return bad(Msg("bmp-rle-run-past-row"));
            const uint8_t first = rle4 ? static_cast<uint8_t>(value >> 4) : value;
            const uint8_t second = rle4 ? static_cast<uint8_t>(value & 15) : value;
            if (first >= layout.paletteCount) return badIndex(first);
            if (count > 1 && second >= layout.paletteCount) return badIndex(second);
            for (int i = 0; i < count; ++i) Put(layout, target, state.x + i, state.y, i % 2 ? second : first);
            state.x += count;
            continue;
        }
        switch (value) {
            case 0:  // end of line
                if (state.y >= height) return bad(Msg("bmp-rle-eol-above-top"));
                state.x = 0;
                ++state.y;
                break;
            case 1:  // end of bitmap
                state.offset = reader.offset;
                return BmpRleResult::Done;
            case 2: {  // delta: move right and up
                uint8_t dx = 0;
                uint8_t dy = 0;
                if (!reader.Next(dx) || !reader.Next(dy)) return BmpRleResult::Truncated;
                if (state.x + dx > width || state.y + dy > height) {
                    return bad(Msg("bmp-rle-delta-past-end"));
                }
                state.x += dx;
                state.y += dy;
                break;
            }
            default: {  // absolute run of `value` indices, padded to 16 bits
                if (state.y >= height) return bad(Msg("bmp-rle-above-top"));
                if (state.x + value > width) return bad(Msg("bmp-rle-absolute-past-row"));
                const int bytes = rle4 ? (value + 1) / 2 : value;
                int pixel = 0;
                for (int i = 0; i < bytes + bytes % 2; ++i) {
                    uint8_t byte = 0;
                    if (!reader.Next(byte)) return BmpRleResult::Truncated;
                    if (i >= bytes) continue;  // the padding byte
                    const uint8_t indices[2] = {rle4 ? static_cast<uint8_t>(byte >> 4) : byte,
                                                static_cast<uint8_t>(byte & 15)};
                    for (int k = 0; k < (rle4 ? 2 : 1) && pixel < value; ++k, ++pixel) {
                        if (indices[k] >= layout.paletteCount) return badIndex(indices[k]);
                        Put(layout, target, state.x + pixel, state.y, indices[k]);
                    }
                }
                state.x += value;
                break;
            }
        }
    }
    return BmpRleResult::Done;
}

// Run-length coded BMP pixel data (RLE8, RLE4): the coding walked command by
// command, from the file's start or from a point recorded on an earlier walk.
//
// The data runs from the bottom row up, but rows are handed out top down. So
// the decoder walks the whole data once at open, checking it and recording
// where each band of rows starts (a checkpoint: the first command at or
// above the band's bottom row), and later decodes one band at a time into a
// small buffer, top band first. Memory: one band, a few megabytes, and a
// checkpoint for each band the data reaches; never the whole image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/bmp_header.h"

#include "os/message.h"

// Where the walk is: the next command's file offset and the pixel it writes
// next (y counts rows from the bottom, as stored).
struct BmpRleState {
    uint64_t offset = 0;
    int64_t x = 0;
    int64_t y = 0;
};

struct BmpRleCheckpoint {
    int64_t band = 0;  // state.y / band rows
    BmpRleState state;
};

// A buffered forward reader of the file's bytes up to `end`.
struct BmpByteReader {
    std::FILE* file = nullptr;
    uint64_t end = 0;
    uint64_t offset = 0;  // of the next byte
    std::vector<uint8_t> buffer;
    size_t at = 0;
    size_t have = 0;

    bool Start(std::FILE* file, uint64_t offset, uint64_t end);
    bool Next(uint8_t& byte);
};

enum class BmpRleResult { Done, Truncated, Bad };

// Where decoded pixels go: stored rows firstRow .. firstRow + rowCount - 1,
// rowBytes each, firstRow first. Null rows: the walk only checks.
struct BmpRleTarget {
    uint8_t* rows = nullptr;
    int64_t firstRow = 0;
    int64_t rowCount = 0;
    size_t rowBytes = 0;
};

// Runs commands from `state` until the walk reaches row `stopRow` or the
// end-of-bitmap code. With `checkpoints`, records one each time the walk
// enters a new band of `bandRows` rows. Bad data: `error` says what and where.
BmpRleResult WalkBmpRle(BmpByteReader& reader, const BmpLayout& layout, BmpRleState& state,
                        int64_t stopRow, const BmpRleTarget& target, int64_t bandRows,
                        std::vector<BmpRleCheckpoint>* checkpoints, Message& error);

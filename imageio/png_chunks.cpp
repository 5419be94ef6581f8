// Walks a PNG file's chunks by their lengths and plans the streams libpng
// reads (see png_chunks.h).
#include "imageio/png_chunks.h"

#include "os/file_position.h"

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Bounds on the walk itself: chunks visited, and non-IDAT chunks listed.
// Past either the rest of the file goes to libpng as it is.
constexpr uint64_t kMaxVisitedChunks = 1u << 21;
constexpr size_t kMaxListedChunks = 4096;

struct Chunk {
    uint64_t offset;  // of its length field; the chunk spans 12 + length bytes
    uint32_t length;
    char type[5];
};

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool IsType(const Chunk& chunk, const char* type) { return std::memcmp(chunk.type, type, 4) == 0; }
bool IsAncillary(const Chunk& chunk) { return (chunk.type[0] & 0x20) != 0; }
bool IsTrailingMetadata(const Chunk& chunk) {
    return IsType(chunk, "tEXt") || IsType(chunk, "zTXt") || IsType(chunk, "iTXt") || IsType(chunk, "eXIf");
}
bool IsMetadata(const Chunk& chunk) { return IsTrailingMetadata(chunk) || IsType(chunk, "iCCP"); }

void Append(std::vector<PngRange>& ranges, uint64_t offset, uint64_t length) {
    if (!ranges.empty() && ranges.back().length != kPngToEnd &&
        ranges.back().offset + ranges.back().length == offset) {
        ranges.back().length = length == kPngToEnd ? kPngToEnd : ranges.back().length + length;
        return;
    }
    ranges.push_back({offset, length});
}

void AppendChunk(std::vector<PngRange>& ranges, const Chunk& chunk) {
    Append(ranges, chunk.offset, 12 + uint64_t{chunk.length});
}

// A kept ancillary chunk must fit libpng's per-chunk limit; a metadata
// chunk left out is said in a notice.
bool Fits(const Chunk& chunk, std::vector<Message>& notices) {
    if (chunk.length <= kPngMaxChunkBytes) return true;
    if (IsMetadata(chunk)) {
        notices.push_back(Msg("png-chunk-too-large", {{"chunk", chunk.type},
                                                      {"bytes", std::to_string(chunk.length)},
                                                      {"limit", std::to_string(kPngMaxChunkBytes)}}));
    }
    return false;
}

}  // namespace

bool ScanPngLayout(std::FILE* file, uint64_t fileLength, PngLayout& layout, Message& error) {
    uint8_t start[8 + 8 + 13] = {};
    const size_t count = SeekFile(file, 0) ? std::fread(start, 1, sizeof start, file) : 0;
    if (count < 8 || std::memcmp(start, kSignature, 8) != 0) {
        error = Msg("png-bad-signature");
        return false;
    }
    if (count < sizeof start) {
        error = Msg("png-truncated-header");
        return false;
    }
    if (BigEndian32(start + 8) != 13 || std::memcmp(start + 12, "IHDR", 4) != 0) {
        error = Msg("png-first-not-ihdr");
        return false;
    }
    layout.ihdr.width = BigEndian32(start + 16);
    layout.ihdr.height = BigEndian32(start + 20);
    layout.ihdr.bitDepth = start[24];
    layout.ihdr.colorType = start[25];
    layout.ihdr.interlace = start[28];

    // Walk: chunks before the first IDAT, the IDAT run, chunks after it.
    std::vector<Chunk> before, after;
    uint64_t position = 8;
    uint64_t idatStart = 0;  // 0: no IDAT seen
    bool idatEnded = false;
    for (uint64_t visited = 0; visited < kMaxVisitedChunks; ++visited) {
        if (before.size() + after.size() >= kMaxListedChunks) break;
        uint8_t head[8];
        if (!SeekFile(file, position) || std::fread(head, 1, 8, file) != 8) {
            layout.endsBeforeIend = position + 8 > fileLength;
            break;
        }
        Chunk chunk{position, BigEndian32(head), {}};
        std::memcpy(chunk.type, head + 4, 4);
        if (chunk.length > 0x7fffffffu) break;
        if (position + 12 + chunk.length > fileLength) {
            layout.endsBeforeIend = true;
            break;
        }
        if (IsType(chunk, "IDAT")) {
            if (idatEnded) break;  // a second run of image data: libpng's to judge
            if (idatStart == 0) idatStart = position;
        } else {
            if (idatStart != 0) idatEnded = true;
            (idatStart == 0 ? before : after).push_back(chunk);
            if (IsType(chunk, "IEND")) break;
        }
        position += 12 + uint64_t{chunk.length};
    }
    const uint64_t rest = idatStart != 0 ? idatStart : position;

    layout.withMetadata.clear();
    layout.pixelsOnly.clear();
    Append(layout.withMetadata, 0, 8);
    Append(layout.pixelsOnly, 0, 8);
    layout.typesBeforeImage.clear();
    for (const Chunk& chunk : before) {
        layout.typesBeforeImage.push_back(std::string(chunk.type, 4));
        if (!IsAncillary(chunk) || IsType(chunk, "tRNS")) AppendChunk(layout.pixelsOnly, chunk);
        if (!IsAncillary(chunk) || Fits(chunk, layout.notices)) AppendChunk(layout.withMetadata, chunk);
    }
    for (const Chunk& chunk : after) {
        if (IsTrailingMetadata(chunk) && Fits(chunk, layout.notices)) AppendChunk(layout.withMetadata, chunk);
    }
    Append(layout.withMetadata, rest, kPngToEnd);
    Append(layout.pixelsOnly, rest, kPngToEnd);
    return true;
}

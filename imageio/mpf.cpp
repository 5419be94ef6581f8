// The MPF index: its MP entries found through the TIFF directory's tags
// (B001 NumberOfImages, B002 MPEntry), each bound checked.
#include "imageio/mpf.h"

#include "imageio/image_codec.h"
#include "os/file_access.h"
#include "os/file_position.h"

#include <cerrno>

namespace {

// Reads and rewrites the table in a JPEG that says where its further images lie. ParseMpfIndex
// checks the segment and yields an MpfIndex, which the entry accessors then rely on without checks
// of their own. AppendMpfImages uses both: it writes the images while filling in a copy of the
// segment, and only then seeks back to overwrite the entries in the file.
constexpr uint16_t kTagNumberOfImages = 0xB001;
constexpr uint16_t kTagMpEntry = 0xB002;
constexpr size_t kEntryBytes = 16;

// Takes p's bytes most significant first, picking them from the far end when the data is
// little-endian: 2A 00 with `big` false gives 0x002A, 42. `bytes` may be at most 4.
uint32_t Get(const uint8_t* p, int bytes, bool big) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t{p[big ? i : bytes - 1 - i]} << (8 * (bytes - 1 - i));
    return value;
}

void Put32(uint8_t* p, uint32_t value, bool big) {
    for (int i = 0; i < 4; ++i) p[big ? i : 3 - i] = static_cast<uint8_t>(value >> (8 * (3 - i)));
}

}  // namespace

// Fills `index` only on success; on false it is left as it was.
bool ParseMpfIndex(const std::vector<uint8_t>& segment, MpfIndex& index) {
    const size_t n = segment.size();
    if (n < kMpfHeaderBytes + 8 || segment[0] != 'M' || segment[1] != 'P' || segment[2] != 'F' || segment[3] != 0) {
        return false;
    }
    const uint8_t* tiff = segment.data() + kMpfHeaderBytes;
    const size_t tiffBytes = n - kMpfHeaderBytes;
    bool big = false;
    if (tiff[0] == 'M' && tiff[1] == 'M') {
        big = true;
    } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
        return false;
    }
    if (Get(tiff + 2, 2, big) != 42) return false;
    // Held in 64 bits so that the bound checks below cannot wrap, whatever 32-bit offset the
    // segment states.
    const uint64_t ifd = Get(tiff + 4, 4, big);
    if (ifd + 2 > tiffBytes) return false;
    const uint32_t tags = Get(tiff + ifd, 2, big);
    if (ifd + 2 + uint64_t{tags} * 12 > tiffBytes) return false;
    uint32_t images = 0;
    uint64_t entriesAt = 0, entriesBytes = 0;
    for (uint32_t t = 0; t < tags; ++t) {
        const uint8_t* tag = tiff + ifd + 2 + 12 * t;
        const uint16_t id = static_cast<uint16_t>(Get(tag, 2, big));
        const uint16_t type = static_cast<uint16_t>(Get(tag + 2, 2, big));
        const uint32_t count = Get(tag + 4, 4, big);
        if (id == kTagNumberOfImages && type == 4 && count == 1) images = Get(tag + 8, 4, big);
        // Type 7 is TIFF's UNDEFINED, so the count is in bytes. Two images already need 32, more
        // than the 4 that fit in the tag itself, so the value field is always an offset.
        if (id == kTagMpEntry && type == 7) {
            entriesBytes = count;
            entriesAt = Get(tag + 8, 4, big);
        }
    }
    // Checked after the loop because the two tags may come in either order. A missing tag leaves
    // its zero and fails here too.
    if (images < 2 || images > kMpfMaxImages || entriesBytes != uint64_t{images} * kEntryBytes ||
        entriesAt + entriesBytes > tiffBytes) {
        return false;
    }
    index.bigEndian = big;
    index.entriesAt = static_cast<size_t>(kMpfHeaderBytes + entriesAt);
    index.count = images;
    return true;
}

// `i` must be below index.count, and `index` must come from parsing this same segment.
MpfEntry MpfEntryAt(const std::vector<uint8_t>& segment, const MpfIndex& index, uint32_t i) {
    const uint8_t* p = segment.data() + index.entriesAt + kEntryBytes * i;
    MpfEntry entry;
    entry.attribute = Get(p, 4, index.bigEndian);
    entry.size = Get(p + 4, 4, index.bigEndian);
    entry.offset = Get(p + 8, 4, index.bigEndian);
    return entry;
}

// Leaves the entry's first 4 bytes, the attribute, and everything past the offset as they were.
void SetMpfEntry(std::vector<uint8_t>& segment, const MpfIndex& index, uint32_t i, uint32_t size, uint32_t offset) {
    uint8_t* p = segment.data() + index.entriesAt + kEntryBytes * i;
    Put32(p + 4, size, index.bigEndian);
    Put32(p + 8, offset, index.bigEndian);
}

// The file must already stand at the end of the primary image, as nothing seeks before the first
// write. With tiffAt 30, a primary of 1000 bytes and a first image of 500, the entries get offsets
// 0, 970 and 1470. A failure midway leaves the images written so far in the file, with its index
// not yet updated.
bool AppendMpfImages(std::FILE* file, uint64_t fileStart, uint64_t primaryBytes, uint64_t tiffAt,
                     std::vector<uint8_t> mpf, const std::vector<MpfImage>& images, Message& error) {
    MpfIndex index;
    // The index counts the primary image too, hence one more than `images`.
    if (!ParseMpfIndex(mpf, index) || index.count != images.size() + 1) {
        error = Msg("mpf-index-mismatch");
        return false;
    }
    uint64_t at = primaryBytes;  // where the next image starts, from the primary's SOI
    if (primaryBytes > UINT32_MAX) {
        error = Msg("mpf-too-large");
        return false;
    }
    SetMpfEntry(mpf, index, 0, static_cast<uint32_t>(primaryBytes), 0);
    for (size_t i = 0; i < images.size(); ++i) {
        const std::vector<uint8_t>& bytes = images[i].bytes;
        if (at - tiffAt + bytes.size() > UINT32_MAX) {
            error = Msg("mpf-too-large");
            return false;
        }
        SetMpfEntry(mpf, index, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(bytes.size()),
                    static_cast<uint32_t>(at - tiffAt));
        ClearStreamError();
        if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
            error = Msg("jpeg-write-failed", {{"system_text", StreamErrorReason(errno)}});
            return false;
        }
        at += bytes.size();
    }
    const size_t entriesBytes = size_t{16} * index.count;
    ClearStreamError();
    // Only the entries are rewritten, at their place in the output. The last seek puts the
    // position back after the final image, and the flush brings out write errors still held in the
    // stream's buffer.
    if (!SeekFile(file, fileStart + tiffAt + (index.entriesAt - kMpfHeaderBytes)) ||
        std::fwrite(mpf.data() + index.entriesAt, 1, entriesBytes, file) != entriesBytes ||
        !SeekFile(file, fileStart + at) || std::fflush(file) != 0) {
        error = Msg("mpf-index-unwritable", {{"system_text", StreamErrorReason(errno)}});
        return false;
    }
    return true;
}

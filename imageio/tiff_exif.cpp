// EXIF directories read from and written into TIFF structures (tiff_exif.h).
#include "imageio/tiff_exif.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "os/file_position.h"

namespace {

// A directory holds these three tags as file offsets, which are worthless once its entries move to
// another file. They are therefore dropped or rebuilt with new offsets, not copied.
constexpr uint16_t kExifIfdTag = 34665;
constexpr uint16_t kGpsIfdTag = 34853;
constexpr uint16_t kInteropIfdTag = 40965;
// Limits against damaged or huge input, applied to each directory read. More entries than
// kMaxEntries refuses the directory, while a value over kMaxValueBytes, or one taking the sum past
// kMaxTotalBytes, only loses entries.
constexpr uint32_t kMaxEntries = 512;
constexpr uint64_t kMaxValueBytes = 1u << 20;
constexpr uint64_t kMaxTotalBytes = 16u << 20;

// The main directory's tags that EXIF's IFD0 carries too.
constexpr uint16_t kMainAsciiTags[] = {270, 271, 272, 305, 306, 315, 33432};
constexpr uint16_t kOrientationTag = 274;

// One entry, its value in little-endian order whatever the source's.
struct Entry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    // The whole value, however short: the split between values held in the entry and values stored
    // elsewhere exists only in ReadIfd and WriteIfd.
    std::vector<uint8_t> value;
};

// Bytes of one item of a TIFF field type; 0 for types not known.
uint32_t UnitBytes(uint16_t type) {
    switch (type) {
        case 1: case 2: case 6: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 9: case 11: case 13: return 4;
        case 5: case 10: return 4;  // two 4-byte halves, swapped each
        case 12: return 8;
        default: return 0;
    }
}
// Differs from UnitBytes for the two fraction types only: one item of type 5 takes 8 bytes, but
// its byte order is swapped 4 bytes at a time.
uint32_t ItemBytes(uint16_t type) { return type == 5 || type == 10 ? 8 : UnitBytes(type); }

using ReadAt = std::function<bool(uint64_t offset, void* out, size_t count)>;

// Random access to a TIFF structure, in memory or in a file, so that ReadIfd serves both.
struct Source {
    ReadAt read;
    bool bigEndian = false;

    // Reads an unsigned number of `count` bytes, at most 8. On failure `value` keeps what it had.
    bool Get(uint64_t offset, size_t count, uint64_t& value) const {
        uint8_t bytes[8] = {};
        if (!read(offset, bytes, count)) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i) {
            // Most significant byte first: the bytes 01 02 give 0x0102 from a big-endian source
            // and 0x0201 from a little-endian one.
            const size_t at = bigEndian ? i : count - 1 - i;
            value = value << 8 | bytes[at];
        }
        return true;
    }
};

// The classic-TIFF directory at `offset` of `source`; false when it cannot be read.
bool ReadIfd(const Source& source, uint64_t offset, std::vector<Entry>& entries) {
    // Two bytes of count, then 12 bytes an entry: tag, type, item count, and the value or its
    // offset. Entries are appended, so after a false return those read before the failure are
    // still there.
    uint64_t count = 0;
    if (!source.Get(offset, 2, count) || count > kMaxEntries) return false;
    uint64_t total = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = offset + 2 + 12 * i;
        uint64_t tag = 0, type = 0, items = 0;
        if (!source.Get(at, 2, tag) || !source.Get(at + 2, 2, type) || !source.Get(at + 4, 4, items)) return false;
        Entry entry;
        entry.tag = static_cast<uint16_t>(tag);
        entry.type = static_cast<uint16_t>(type);
        entry.count = static_cast<uint32_t>(items);
        const uint32_t unit = UnitBytes(entry.type);
        // Cannot overflow: a 32-bit count times at most 8, in 64 bits.
        const uint64_t bytes = items * ItemBytes(entry.type);
        // An unknown type has no known size, so its entry is passed over and the rest still read.
        // Once the total is past its limit it stays there, and all later entries are skipped too.
        if (unit == 0 || bytes > kMaxValueBytes || (total += bytes) > kMaxTotalBytes) continue;
        // A value of up to 4 bytes sits in the entry itself; a longer one has its offset there
        // instead.
        uint64_t where = at + 8;
        if (bytes > 4 && !source.Get(at + 8, 4, where)) return false;
        entry.value.resize(static_cast<size_t>(bytes));
        // An unreadable value costs only its own entry, whereas an unreadable entry above ends the
        // directory.
        if (bytes > 0 && !source.read(where, entry.value.data(), entry.value.size())) continue;
        // Swapped item by item, not as a whole: two big-endian shorts 00 01 00 02 become 01 00 02
        // 00, still in their order.
        if (source.bigEndian && unit > 1) {
            for (size_t k = 0; k + unit <= entry.value.size(); k += unit) {
                std::reverse(entry.value.begin() + k, entry.value.begin() + k + unit);
            }
        }
        if (entry.tag == kInteropIfdTag) continue;
        // Get32Le reads four bytes of these pointers without checking, and relies on this test.
        if ((entry.tag == kGpsIfdTag || entry.tag == kExifIfdTag) && entry.value.size() != 4) continue;
        entries.push_back(std::move(entry));
    }
    return true;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint64_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// `entries` as a little-endian directory at file offset `at`, values after
// it, `next` the offset of the directory after it (0: none).
std::vector<uint8_t> WriteIfd(std::vector<Entry> entries, uint64_t at, uint64_t next = 0) {
    // TIFF wants entries in ascending tag order; entries with equal tags keep the order they came
    // in.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const size_t head = 2 + 12 * entries.size() + 4;
    std::vector<uint8_t> out(head, 0);
    Put16(out, 0, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const size_t slot = 2 + 12 * i;
        Put16(out, slot, e.tag);
        Put16(out, slot + 2, e.type);
        Put32(out, slot + 4, e.count);
        if (e.value.size() <= 4) {
            std::copy(e.value.begin(), e.value.end(), out.begin() + static_cast<long>(slot + 8));
        } else {
            // Offsets count from the start of the file, hence `at`. With two entries the head is 2
            // + 24 + 4 = 30 bytes, so in a directory at 8 the first long value goes to 38.
            Put32(out, slot + 8, at + out.size());
            out.insert(out.end(), e.value.begin(), e.value.end());
            // The head's size is even, so this padding keeps each long value on a word boundary as
            // long as `at` is even.
            if (out.size() % 2 != 0) out.push_back(0);
        }
    }
    Put32(out, head - 4, next);
    return out;
}

// The source refers to `blob` without copying it, so the blob must outlive it.
Source BlobSource(const std::vector<uint8_t>& blob) {
    Source source;
    source.bigEndian = blob.size() >= 2 && blob[0] == 'M';
    source.read = [&blob](uint64_t offset, void* out, size_t count) {
        // Comparing with what is left after `offset` avoids the overflow that offset + count could
        // have.
        if (offset > blob.size() || count > blob.size() - offset) return false;
        std::memcpy(out, blob.data() + offset, count);
        return true;
    };
    return source;
}

uint64_t Get32Le(const std::vector<uint8_t>& v) {
    return uint64_t{v[0]} | uint64_t{v[1]} << 8 | uint64_t{v[2]} << 16 | uint64_t{v[3]} << 24;
}

std::vector<uint8_t> Le32(uint64_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// Leaves out the entries that point at directories.
void DropPointers(std::vector<Entry>& entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const Entry& e) { return e.tag == kExifIfdTag || e.tag == kGpsIfdTag; }),
                  entries.end());
}

// The IFD0 of an EXIF structure and the directory its entry `pointer`
// (EXIF or GPS) points at; false when it has no IFD0.
bool ReadBlob(const std::vector<uint8_t>& exif, uint16_t pointer, std::vector<Entry>& ifd0, std::vector<Entry>& sub) {
    // The shortest header: four bytes of byte order and signature, then the four-byte offset of
    // IFD0.
    if (exif.size() < 8 || !(std::memcmp(exif.data(), "II*\0", 4) == 0 || std::memcmp(exif.data(), "MM\0*", 4) == 0)) {
        return false;
    }
    const Source source = BlobSource(exif);
    uint64_t first = 0;
    if (!source.Get(4, 4, first) || !ReadIfd(source, first, ifd0)) return false;
    for (const Entry& e : ifd0) {
        // The result is ignored: a missing or broken sub-directory still leaves IFD0 usable, and
        // `sub` holds whatever could be read.
        if (e.tag == pointer) ReadIfd(source, Get32Le(e.value), sub);
    }
    DropPointers(sub);
    return true;
}

}  // namespace

std::vector<uint8_t> ReadTiffExif(TIFF* tiff, std::FILE* file) {
    // ReadIfd knows only the classic layout; BigTIFF's counts, entries and offsets are wider.
    if (TIFFIsBigTIFF(tiff)) return {};
    Source source;
    source.bigEndian = TIFFIsBigEndian(tiff) != 0;
    source.read = [file](uint64_t at, void* out, size_t count) {
        return SeekFile(file, at) && std::fread(out, 1, count, file) == count;
    };
    // The EXIF and GPS directories the main directory points at.
    std::vector<Entry> subs[2];
    const uint32_t tags[2] = {TIFFTAG_EXIFIFD, TIFFTAG_GPSIFD};
    for (int i = 0; i < 2; ++i) {
        uint64_t offset = 0;
        if (TIFFGetField(tiff, tags[i], &offset) && offset != 0 && ReadIfd(source, offset, subs[i])) DropPointers(subs[i]);
    }
    // The main directory's texts and orientation alone do not make an EXIF structure.
    if (subs[0].empty() && subs[1].empty()) return {};

    std::vector<Entry> ifd0;
    for (uint16_t tag : kMainAsciiTags) {
        const char* text = nullptr;
        if (!TIFFGetField(tiff, tag, &text) || text == nullptr) continue;
        Entry e;
        e.tag = tag;
        e.type = 2;
        // The closing NUL belongs to the value and is counted, as TIFF's ASCII type requires.
        e.value.assign(text, text + std::strlen(text) + 1);
        e.count = static_cast<uint32_t>(e.value.size());
        ifd0.push_back(std::move(e));
    }
    uint16_t orientation = 0;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation) && orientation != ORIENTATION_TOPLEFT) {
        ifd0.push_back({kOrientationTag, 3, 1, {static_cast<uint8_t>(orientation), 0}});
    }
    const uint16_t pointers[2] = {kExifIfdTag, kGpsIfdTag};
    for (int i = 0; i < 2; ++i) {
        // Placeholders: a four-byte value is stored in its entry, so IFD0 has its final size
        // before the real offsets are known.
        if (!subs[i].empty()) ifd0.push_back({pointers[i], 4, 1, Le32(0)});
    }
    // Header, IFD0, then the EXIF and GPS directories: each one's size fixes
    // where the next starts.
    uint64_t at = 8 + WriteIfd(ifd0, 8).size();
    std::vector<uint8_t> tail;
    for (int i = 0; i < 2; ++i) {
        if (subs[i].empty()) continue;
        // With nothing but an EXIF pointer, IFD0 takes 2 + 12 + 4 = 18 bytes, so this sets the
        // pointer to 8 + 18 = 26.
        for (Entry& e : ifd0) {
            if (e.tag == pointers[i]) e.value = Le32(at);
        }
        const std::vector<uint8_t> bytes = WriteIfd(subs[i], at);
        tail.insert(tail.end(), bytes.begin(), bytes.end());
        at += bytes.size();
    }
    std::vector<uint8_t> blob = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // Written again now that the pointers are filled in; the size is the one measured above, so
    // the offsets hold.
    const std::vector<uint8_t> first = WriteIfd(ifd0, 8);
    blob.insert(blob.end(), first.begin(), first.end());
    blob.insert(blob.end(), tail.begin(), tail.end());
    return blob;
}

void SetExifMainTags(TIFF* tiff, const std::vector<uint8_t>& exif) {
    std::vector<Entry> ifd0, unused;
    // Only IFD0 matters here; the EXIF directory is read along with it and discarded.
    if (!ReadBlob(exif, kExifIfdTag, ifd0, unused)) return;
    for (const Entry& e : ifd0) {
        const bool ascii = std::find(std::begin(kMainAsciiTags), std::end(kMainAsciiTags), e.tag) !=
                           std::end(kMainAsciiTags);
        if (ascii && e.type == 2 && !e.value.empty()) {
            const std::string text(e.value.begin(), std::find(e.value.begin(), e.value.end(), uint8_t{0}));
            TIFFSetField(tiff, e.tag, text.c_str());
        } else if (e.tag == kOrientationTag && e.type == 3 && e.value.size() >= 2) {
            // ReadIfd has already made the value little-endian, whatever the blob's byte order.
            // Values outside TIFF's 1 to 8 leave the field as it was.
            const uint16_t orientation = static_cast<uint16_t>(e.value[0] | e.value[1] << 8);
            if (orientation >= 1 && orientation <= 8) TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
        }
    }
}

std::vector<uint8_t> WriteExifIfd(const std::vector<uint8_t>& exif, uint16_t pointer, uint64_t at) {
    std::vector<Entry> ifd0, sub;
    // Empty means there is nothing to write, which includes an offset too large for a classic
    // TIFF's 32-bit pointer.
    if (!ReadBlob(exif, pointer, ifd0, sub) || sub.empty() || at > UINT32_MAX) return {};
    return WriteIfd(sub, at);
}

// The walk over a JPEG's Huffman codes that finds where its bands start,
// and the splice of a band's scan data (jpeg_band_index.h).
//
// The walk is what decides how soon the first band can be decoded and how
// far ahead of the decoders it keeps, so its inner loop is kept lean: a
// 64-bit bit buffer refilled eight bytes at a time whenever those bytes
// hold no 0xFF (one test for the whole word), and tables of 11-bit
// prefixes that give, for an AC code, the code's length plus its
// magnitude bits and how far it moves along the block, so that a
// coefficient costs one look-up and one shift. Only the DC differences are
// decoded, for the predictors.
#include "imageio/jpeg_band_index.h"

#include "os/file_position.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr size_t kPiece = 64u << 10;
// Bytes of the previous piece kept before a new one: the bit buffer holds
// at most 8 data bytes, at most 16 bytes of the file with their stuffing,
// and a bit's byte is found by going back over them.
constexpr size_t kKeep = 32;
constexpr int kLookBits = 11;
constexpr uint16_t kEndOfBlock = 64;

// A Huffman table as the walk uses it. `fast`, for codes of up to
// kLookBits bits, by their first kLookBits bits: for a DC table the code's
// length | its difference's size << 8; for an AC table the code's length
// plus its magnitude bits | how far it moves along the block << 8 (run + 1,
// 16 for a run of 16 zeros, kEndOfBlock to the block's end); 0 for a
// longer code (or none). Longer codes by the canonical order; and each
// symbol's code, to write a DC difference.
struct Table {
    uint16_t fast[1 << kLookBits] = {};
    int32_t maxCode[18] = {};  // by length; -1: none of that length
    int32_t valueOffset[18] = {};
    uint8_t values[256] = {};
    uint32_t code[256] = {};
    uint8_t length[256] = {};  // 0: the symbol has no code
};

uint16_t AcStep(uint8_t symbol) {
    const int run = symbol >> 4, size = symbol & 15;
    if (size != 0) return uint16_t(run + 1);
    return run == 15 ? 16 : kEndOfBlock;
}

bool BuildTable(const JHUFF_TBL& source, bool ac, Table& t) {
    int count = 0;
    for (int len = 1; len <= 16; ++len) count += source.bits[len];
    if (count > 256) return false;
    std::memcpy(t.values, source.huffval, size_t(count));
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        t.valueOffset[len] = k - int32_t(code);
        for (int i = 0; i < source.bits[len]; ++i, ++k, ++code) {
            if (code >= (1u << len)) return false;  // more codes than the length holds
            const uint8_t symbol = t.values[k];
            if (!ac && symbol > 15) return false;
            t.code[symbol] = code;
            t.length[symbol] = uint8_t(len);
            if (len <= kLookBits) {
                const uint32_t first = code << (kLookBits - len);
                const uint16_t entry = ac ? uint16_t((len + (symbol & 15)) | AcStep(symbol) << 8)
                                          : uint16_t(len | symbol << 8);
                for (uint32_t j = 0; j < (1u << (kLookBits - len)); ++j) t.fast[first + j] = entry;
            }
        }
        t.maxCode[len] = source.bits[len] != 0 ? int32_t(code) - 1 : -1;
        code <<= 1;
    }
    t.maxCode[17] = INT32_MAX;
    return true;
}

// A code longer than kLookBits bits at the top of `acc`: its symbol, and
// its length in `length`; -1 when no code of the table matches.
int DecodeLong(uint64_t acc, const Table& t, int& length) {
    const uint32_t look = uint32_t(acc >> 48);
    for (int len = kLookBits + 1; len <= 16; ++len) {
        const int32_t code = int32_t(look >> (16 - len));
        if (code <= t.maxCode[len]) {
            length = len;
            return t.values[t.valueOffset[len] + code];
        }
    }
    return -1;
}

int Extend(uint32_t v, int s) { return s == 0 ? 0 : int(v) < (1 << (s - 1)) ? int(v) - (1 << s) + 1 : int(v); }

// A DC table with codes for every difference 0..11: the missing ones are
// added after the longest codes, at the shortest length that has room for
// them in what the canonical codes leave free (never the code of all 1
// bits). False when there is no such room. `added` says whether any was.
bool CompleteDcTable(const JHUFF_TBL& source, JHUFF_TBL& complete, bool& added) {
    complete = source;
    added = false;
    bool has[16] = {};
    int count = 0, longest = 0;
    for (int len = 1; len <= 16; ++len) {
        count += source.bits[len];
        if (source.bits[len] != 0) longest = len;
    }
    if (count > 256) return false;
    for (int i = 0; i < count; ++i) {
        if (source.huffval[i] < 16) has[source.huffval[i]] = true;
    }
    int missing = 0;
    for (int s = 0; s <= 11; ++s) missing += has[s] ? 0 : 1;
    if (missing == 0) return true;
    if (longest == 0 || count + missing > 256) return false;
    uint32_t next = 0;  // the code after the last one, at length `longest`
    for (int len = 1; len <= longest; ++len) {
        next += source.bits[len];
        if (len < longest) next <<= 1;
    }
    for (int len = longest + 1; len <= 16; ++len) {
        const uint64_t first = uint64_t(next) << (len - longest);
        if (first + uint64_t(missing) > (uint64_t(1) << len) - 1) continue;
        complete.bits[len] = uint8_t(missing);
        int at = count;
        for (int s = 0; s <= 11; ++s) {
            if (!has[s]) complete.huffval[at++] = UINT8(s);
        }
        added = true;
        return true;
    }
    return false;
}

void AppendDht(const JHUFF_TBL& table, int id, std::vector<uint8_t>& out) {
    int count = 0;
    for (int len = 1; len <= 16; ++len) count += table.bits[len];
    const int length = 2 + 1 + 16 + count;
    out.insert(out.end(), {0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length), uint8_t(id)});
    for (int len = 1; len <= 16; ++len) out.push_back(table.bits[len]);
    out.insert(out.end(), table.huffval, table.huffval + count);
}

}  // namespace

struct JpegWalkState {
    std::FILE* file = nullptr;
    // The file's bytes: buf[0] is at bufAt; pos is the next byte to go into
    // the bit buffer, len the end of what was read; the next piece is read
    // from nextAt.
    std::unique_ptr<uint8_t[]> buf;
    size_t pos = 0, len = 0;
    int64_t bufAt = 0;
    int64_t nextAt = 0;
    // The bit buffer: `bits` bits to come at the top of acc, most
    // significant first. Below them may lie the first bits of buf[pos],
    // exactly where they will go (so putting them in again changes nothing).
    uint64_t acc = 0;
    int bits = 0;
    // A marker (or the file's end) stops the data: markerAt is its 0xFF in
    // buf; after it the buffer takes zeros, `fake` bytes of them so far, as
    // libjpeg does; using one is a flaw.
    bool marker = false;
    uint8_t markerCode = 0;
    size_t markerAt = 0;
    int fake = 0;

    std::unique_ptr<Table[]> tables;  // DC then AC, for each component in scan order
    int components = 0;
    int blockCount = 0;               // blocks in an MCU
    uint8_t blockComponent[10] = {};  // the component of each
    bool firstOfComponent[10] = {};
    const Table* blockDc[10] = {};
    const Table* blockAc[10] = {};
    uint64_t mcusPerRow = 0;
    uint32_t mcuRows = 0;
    uint32_t row = 0;                 // the next row to walk
    int predictor[4] = {};
    bool failed = false;
};

namespace {

using State = JpegWalkState;

bool LoadPiece(State& s) {
    const size_t keep = std::min(kKeep, s.len);
    const size_t drop = s.len - keep;
    std::memmove(s.buf.get(), s.buf.get() + drop, keep);
    s.bufAt += int64_t(drop);
    s.pos -= drop;
    s.len = keep;
    if (!SeekFile(s.file, uint64_t(s.nextAt))) return false;
    const size_t count = std::fread(s.buf.get() + keep, 1, kPiece, s.file);
    s.nextAt += int64_t(count);
    s.len += count;
    return count > 0;
}

// The next byte of the file, or -1 at its end.
int NextByte(State& s) {
    if (s.pos == s.len && !LoadPiece(s)) return -1;
    return s.buf[s.pos++];
}

void StopAtMarker(State& s, size_t at, int code) {
    s.marker = true;
    s.markerCode = code < 0 ? 0 : uint8_t(code);
    s.markerAt = at;
}

// Fills the bit buffer past 56 bits a byte at a time: stuffing, markers,
// the piece's end.
void FillSlowly(State& s) {
    while (s.bits <= 56) {
        if (s.marker) {
            s.bits += 8;
            ++s.fake;
            continue;
        }
        const int byte = NextByte(s);
        if (byte < 0) {
            StopAtMarker(s, s.pos, -1);
            continue;
        }
        if (byte == 0xFF) {
            const int code = NextByte(s);
            if (code != 0) {
                // Where the 0xFF is now: NextByte may have moved the bytes
                // back for a new piece.
                StopAtMarker(s, code < 0 ? s.pos - 1 : s.pos - 2, code);
                continue;
            }
        }
        s.acc |= uint64_t(byte) << (56 - s.bits);
        s.bits += 8;
    }
}

uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
    return v;
}

// Fills the bit buffer to 57..64 bits: eight bytes at once when none of
// them is 0xFF, else a byte at a time.
inline void Fill(State& s, uint64_t& acc, int& bits, size_t& pos) {
    if (bits > 56) return;
    if (!s.marker && s.len - pos >= 8) {
        const uint64_t word = Load64(s.buf.get() + pos);
        const uint64_t inverse = ~word;  // a 0xFF byte is a zero byte here
        if (((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) == 0) {
            acc |= word >> bits;
            const int bytes = (63 - bits) >> 3;
            pos += size_t(bytes);
            bits += 8 * bytes;
            return;
        }
    }
    s.acc = acc;
    s.bits = bits;
    s.pos = pos;
    FillSlowly(s);
    acc = s.acc;
    bits = s.bits;
    pos = s.pos;
}

// The bit the walk is at (s.acc, s.bits, s.pos current).
JpegBitAt Here(const State& s) {
    const int real = s.bits - 8 * s.fake;  // bits from the file still in the buffer
    int back = (real + 7) / 8;             // the bit lies this many data bytes back
    size_t p = s.marker ? s.markerAt : s.pos;
    for (; back > 0 && p > 0; --back) {
        --p;
        if (p > 0 && s.buf[p] == 0 && s.buf[p - 1] == 0xFF) --p;  // a stuffed zero
    }
    JpegBitAt at;
    at.byte = s.bufAt + int64_t(p);
    at.bit = real % 8 == 0 ? 0 : 8 - real % 8;
    return at;
}

bool Used(const State& s) { return s.marker && s.bits < 8 * s.fake; }  // zeros past the data

// The DC difference `v` as `table` codes it; false when it has no code.
bool CodeDc(const Table& table, int v, JpegBandStart::Component& c) {
    const int magnitude = v < 0 ? -v : v;
    int size = 0;
    while ((magnitude >> size) != 0) ++size;
    if (size > 11 || table.length[size] == 0) return false;
    c.dcCode = table.code[size];
    c.dcLength = table.length[size];
    c.dcSize = size;
    c.dcBits = uint32_t(v < 0 ? v - 1 : v) & ((1u << size) - 1);
    return true;
}

// Walks `count` MCUs. With `start`, the first one's components have their
// first DC difference noted there (the slow way: it is one MCU a band).
bool WalkMcus(State& s, uint64_t count, JpegBandStart* start) {
    uint64_t acc = s.acc;
    int bits = s.bits;
    size_t pos = s.pos;
    for (uint64_t m = 0; m < count; ++m) {
        for (int b = 0; b < s.blockCount; ++b) {
            const Table& dc = *s.blockDc[b];
            const Table& ac = *s.blockAc[b];
            const int component = s.blockComponent[b];
            const bool note = start != nullptr && m == 0 && s.firstOfComponent[b];
            if (bits < 32) Fill(s, acc, bits, pos);
            if (note) {
                s.acc = acc, s.bits = bits, s.pos = pos;
                start->components[size_t(component)].dcAt = Here(s);
            }
            int length, size;
            const uint16_t entry = dc.fast[acc >> (64 - kLookBits)];
            if (entry != 0) {
                length = entry & 0xFF;
                size = entry >> 8;
            } else {
                size = DecodeLong(acc, dc, length);
                if (size < 0 || size > 11) return false;
            }
            acc <<= length;
            bits -= length;
            int diff = 0;
            if (size != 0) {
                diff = Extend(uint32_t(acc >> (64 - size)), size);
                acc <<= size;
                bits -= size;
            }
            if (note) {
                s.acc = acc, s.bits = bits, s.pos = pos;
                JpegBandStart::Component& first = start->components[size_t(component)];
                first.afterDc = Here(s);
                if (!CodeDc(dc, diff + s.predictor[component], first)) return false;
            }
            s.predictor[component] += diff;
            for (int k = 1; k < 64;) {
                if (bits < 32) Fill(s, acc, bits, pos);  // a code and its bits: up to 31
                const uint16_t step = ac.fast[acc >> (64 - kLookBits)];
                if (step != 0) {
                    acc <<= step & 0xFF;
                    bits -= step & 0xFF;
                    k += step >> 8;
                    continue;
                }
                const int rs = DecodeLong(acc, ac, length);
                if (rs < 0) return false;
                const int run = rs >> 4, bitsOf = rs & 15;
                acc <<= length + bitsOf;
                bits -= length + bitsOf;
                if (bitsOf != 0) {
                    k += run + 1;
                } else if (run == 15) {
                    k += 16;
                } else {
                    break;
                }
            }
        }
        s.acc = acc, s.bits = bits, s.pos = pos;
        if (Used(s)) return false;
    }
    return true;
}

bool WalkRows(State& s, uint32_t to) {
    for (; s.row < to; ++s.row) {
        if (!WalkMcus(s, s.mcusPerRow, nullptr)) return false;
    }
    return true;
}

}  // namespace

JpegWalk::JpegWalk() = default;
JpegWalk::~JpegWalk() = default;
JpegWalk::JpegWalk(JpegWalk&&) noexcept = default;
JpegWalk& JpegWalk::operator=(JpegWalk&&) noexcept = default;

bool BeginJpegWalk(std::FILE* file, int64_t scanAt, j_decompress_ptr cinfo, JpegWalk& walk,
                   std::vector<uint8_t>& tables) {
    const int n = cinfo->comps_in_scan;
    if (n < 1 || n > 4 || cinfo->restart_interval != 0) return false;
    walk.state.reset(new (std::nothrow) State);
    if (!walk.state) return false;
    State& s = *walk.state;
    s.tables.reset(new (std::nothrow) Table[size_t(2 * n)]);
    s.buf.reset(new (std::nothrow) uint8_t[kKeep + kPiece]);
    if (!s.tables || !s.buf) return false;
    tables.clear();
    bool completed[NUM_HUFF_TBLS] = {};
    int hmax = 1, vmax = 1;
    for (int i = 0; i < cinfo->num_components; ++i) {
        hmax = std::max(hmax, cinfo->comp_info[i].h_samp_factor);
        vmax = std::max(vmax, cinfo->comp_info[i].v_samp_factor);
    }
    s.components = n;
    for (int i = 0; i < n; ++i) {
        const jpeg_component_info& c = *cinfo->cur_comp_info[i];
        if (c.dc_tbl_no < 0 || c.dc_tbl_no >= NUM_HUFF_TBLS || c.ac_tbl_no < 0 || c.ac_tbl_no >= NUM_HUFF_TBLS) {
            return false;
        }
        const JHUFF_TBL* dc = cinfo->dc_huff_tbl_ptrs[c.dc_tbl_no];
        const JHUFF_TBL* ac = cinfo->ac_huff_tbl_ptrs[c.ac_tbl_no];
        if (dc == nullptr || ac == nullptr) return false;
        JHUFF_TBL complete;
        bool added = false;
        if (!CompleteDcTable(*dc, complete, added)) return false;
        if (added && !completed[c.dc_tbl_no]) {
            AppendDht(complete, c.dc_tbl_no, tables);
            completed[c.dc_tbl_no] = true;
        }
        if (!BuildTable(complete, false, s.tables[size_t(2 * i)]) || !BuildTable(*ac, true, s.tables[size_t(2 * i + 1)])) {
            return false;
        }
        const int blocks = n == 1 ? 1 : c.h_samp_factor * c.v_samp_factor;
        for (int b = 0; b < blocks; ++b) {
            if (s.blockCount == 10) return false;
            s.blockComponent[s.blockCount] = uint8_t(i);
            s.firstOfComponent[s.blockCount] = b == 0;
            s.blockDc[s.blockCount] = &s.tables[size_t(2 * i)];
            s.blockAc[s.blockCount] = &s.tables[size_t(2 * i + 1)];
            ++s.blockCount;
        }
    }
    const uint64_t mcuWidth = n == 1 ? 8 : 8u * uint64_t(hmax);
    const uint64_t mcuHeight = n == 1 ? 8 : 8u * uint64_t(vmax);
    s.mcusPerRow = (cinfo->image_width + mcuWidth - 1) / mcuWidth;
    s.mcuRows = uint32_t((cinfo->image_height + mcuHeight - 1) / mcuHeight);
    s.file = file;
    s.bufAt = scanAt;
    s.nextAt = scanAt;
    return true;
}

bool WalkJpegRow(JpegWalk& walk, uint32_t row, JpegBandStart& start) {
    State& s = *walk.state;
    if (s.failed || row < s.row || row >= s.mcuRows || !WalkRows(s, row)) {
        s.failed = true;
        return false;
    }
    Fill(s, s.acc, s.bits, s.pos);
    start.mcuRow = row;
    start.at = Here(s);
    start.components.assign(size_t(s.components), {});
    if (!WalkMcus(s, 1, &start) || !WalkMcus(s, s.mcusPerRow - 1, nullptr)) {
        s.failed = true;
        return false;
    }
    s.row = row + 1;
    return true;
}

bool EndJpegWalk(JpegWalk& walk, JpegBitAt& end) {
    State& s = *walk.state;
    if (s.failed || !WalkRows(s, s.mcuRows)) {
        s.failed = true;
        return false;
    }
    FillSlowly(s);
    end = Here(s);
    // Nothing but the padding of the last byte before the end marker.
    const int real = s.bits - 8 * s.fake;
    s.failed = true;  // the walk is over either way
    return s.marker && s.markerCode == 0xD9 && real >= 0 && real < 8;
}

namespace {

// Bits out, byte-stuffed, into a buffer sized for the worst case (every
// byte a 0xFF and stuffed).
struct Writer {
    uint8_t* out;
    uint64_t acc = 0;
    int bits = 0;  // in acc, below 8 after each Put
    void Put(uint32_t value, int n) {
        if (n == 0) return;
        acc = acc << n | (value & ((1ull << n) - 1));
        bits += n;
        while (bits >= 8) {
            bits -= 8;
            const uint8_t byte = uint8_t(acc >> bits);
            *out++ = byte;
            if (byte == 0xFF) *out++ = 0;
        }
    }
    void Pad() {
        if (bits > 0) Put((1u << (8 - bits)) - 1, 8 - bits);
    }
};

// Copies the bits from `from` up to `to` of the file's bytes in `data`
// (offset `dataAt` on), skipping stuffed zeros.
void CopyBits(const uint8_t* data, int64_t dataAt, JpegBitAt from, JpegBitAt to, Writer& w) {
    const uint8_t* p = data + (from.byte - dataAt);
    const uint8_t* const end = data + (to.byte - dataAt);
    if (p < end) {  // the first byte's bits from `from.bit` on
        const uint8_t v = *p;
        w.Put(v, 8 - from.bit);
        p += v == 0xFF ? 2 : 1;
    } else if (to.bit > from.bit) {
        w.Put(uint32_t(*p >> (8 - to.bit)), to.bit - from.bit);
        return;
    }
    // Whole bytes: each goes in below the bits held and the top byte comes
    // out, so the writer holds fewer than 8 bits throughout.
    uint64_t acc = w.acc;
    const int bits = w.bits;
    uint8_t* out = w.out;
    while (p < end) {
        const uint8_t v = *p;
        p += v == 0xFF ? 2 : 1;
        acc = acc << 8 | v;
        const uint8_t byte = uint8_t(acc >> bits);
        *out++ = byte;
        if (byte == 0xFF) *out++ = 0;
    }
    w.acc = acc;
    w.out = out;
    if (p == end && to.bit > 0) w.Put(uint32_t(*p >> (8 - to.bit)), to.bit);
}

}  // namespace

void SpliceJpegBand(const uint8_t* data, int64_t dataAt, const JpegBandStart& start, JpegBitAt end,
                    std::vector<uint8_t>& out) {
    const size_t at = out.size();
    out.resize(at + 2 * size_t(end.byte + 1 - start.at.byte) + 64);
    Writer w{out.data() + at};
    for (size_t c = 0; c < start.components.size(); ++c) {
        const JpegBandStart::Component& first = start.components[c];
        w.Put(first.dcCode, first.dcLength);
        w.Put(first.dcBits, first.dcSize);
        CopyBits(data, dataAt, first.afterDc, c + 1 < start.components.size() ? start.components[c + 1].dcAt : end, w);
    }
    w.Pad();
    out.resize(size_t(w.out - out.data()));
}

// The band index of a JPEG without restart markers and the splice of a
// band's scan data (jpeg_band_index.h).
#include "imageio/jpeg_band_index.h"

#include "os/file_position.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr size_t kReadPiece = 64u << 10;
constexpr int kLookBits = 10;

// A Huffman table as the walk uses it: codes of up to kLookBits bits by
// table look-up, longer ones by the canonical order; and each symbol's
// code, to write a DC difference.
struct Table {
    uint16_t fast[1 << kLookBits] = {};  // length << 8 | symbol; 0: longer
    // For an AC table: the code's length plus the magnitude bits that
    // follow it (bits 0..4), the run (8..11) and the size (12..15), for
    // codes of up to kLookBits bits; 0: longer.
    uint16_t skip[1 << kLookBits] = {};
    int32_t maxCode[18] = {};            // by length; -1: none of that length
    int32_t valueOffset[18] = {};
    uint8_t values[256] = {};
    uint32_t code[256] = {};
    uint8_t length[256] = {};            // 0: the symbol has no code
};

bool BuildTable(const JHUFF_TBL* source, Table& t) {
    if (source == nullptr) return false;
    int count = 0;
    for (int len = 1; len <= 16; ++len) count += source->bits[len];
    if (count > 256) return false;
    std::memcpy(t.values, source->huffval, size_t(count));
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        t.valueOffset[len] = k - int32_t(code);
        for (int i = 0; i < source->bits[len]; ++i, ++k, ++code) {
            if (code >= (1u << len)) return false;  // more codes than the length holds
            const uint8_t symbol = t.values[k];
            t.code[symbol] = code;
            t.length[symbol] = uint8_t(len);
            if (len <= kLookBits) {
                const uint32_t first = code << (kLookBits - len);
                const uint16_t skip = uint16_t((len + (symbol & 15)) | (symbol >> 4) << 8 | (symbol & 15) << 12);
                for (uint32_t j = 0; j < (1u << (kLookBits - len)); ++j) {
                    t.fast[first + j] = uint16_t(len << 8 | symbol);
                    t.skip[first + j] = skip;
                }
            }
        }
        t.maxCode[len] = source->bits[len] != 0 ? int32_t(code) - 1 : -1;
        code <<= 1;
    }
    t.maxCode[17] = INT32_MAX;
    return true;
}

// The scan's bits, from the file, with the stuffed zero after each 0xFF
// dropped, and where each byte came from.
struct Reader {
    std::FILE* file = nullptr;
    std::unique_ptr<uint8_t[]> piece;
    size_t pos = 0, len = 0;
    int64_t pieceAt = 0;
    uint64_t acc = 0;       // bits to come, most significant first
    int bits = 0;           // in acc
    uint64_t loaded = 0;    // data bytes put into acc
    int64_t from[16] = {};  // file offsets of the last data bytes loaded
    uint64_t consumed = 0;  // bits taken
    bool marker = false;    // a marker (or the file's end) stops the data
    uint8_t markerCode = 0;

    int Raw(int64_t& at) {
        if (pos == len) {
            pieceAt += int64_t(len);
            len = std::fread(piece.get(), 1, kReadPiece, file);
            pos = 0;
            if (len == 0) return -1;
        }
        at = pieceAt + int64_t(pos);
        return piece[pos++];
    }
    void Fill() {
        // The common case: plain bytes in the piece.
        while (bits <= 56 && !marker && pos < len && piece[pos] != 0xFF) {
            acc |= uint64_t(piece[pos]) << (56 - bits);
            bits += 8;
            from[loaded % 16] = pieceAt + int64_t(pos);
            ++loaded;
            ++pos;
        }
        while (bits <= 56) {
            if (marker) {  // zeros, as libjpeg gives; the walk checks none is used
                bits += 8;
                continue;
            }
            int64_t at = 0, next = 0;
            const int byte = Raw(at);
            if (byte < 0) {
                marker = true;
                continue;
            }
            if (byte == 0xFF) {
                const int code = Raw(next);
                if (code != 0) {
                    marker = true;
                    markerCode = code < 0 ? 0 : uint8_t(code);
                    continue;
                }
            }
            acc |= uint64_t(byte) << (56 - bits);
            bits += 8;
            from[loaded % 16] = at;
            ++loaded;
        }
    }
    uint32_t Peek(int n) {
        if (bits < n) Fill();
        return uint32_t(acc >> (64 - n));
    }
    void Skip(int n) {
        acc <<= n;
        bits -= n;
        consumed += uint64_t(n);
    }
    uint32_t Get(int n) {
        if (n == 0) return 0;
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    bool Over() const { return consumed > loaded * 8; }
    JpegBitAt Here() {
        Fill();
        const uint64_t byte = consumed / 8;
        JpegBitAt at;
        at.byte = byte < loaded ? from[byte % 16] : (loaded > 0 ? from[(loaded - 1) % 16] + 1 : pieceAt);
        at.bit = int(consumed % 8);
        return at;
    }
};

int Decode(Reader& r, const Table& t) {
    const uint16_t fast = t.fast[r.Peek(kLookBits)];
    if (fast != 0) {
        r.Skip(fast >> 8);
        return fast & 0xFF;
    }
    const uint32_t look = r.Peek(16);
    for (int len = kLookBits + 1; len <= 16; ++len) {
        const int32_t code = int32_t(look >> (16 - len));
        if (code <= t.maxCode[len]) {
            r.Skip(len);
            return t.values[t.valueOffset[len] + code];
        }
    }
    return -1;
}

int Extend(uint32_t v, int s) { return s == 0 ? 0 : int(v) < (1 << (s - 1)) ? int(v) - (1 << s) + 1 : int(v); }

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

struct Writer {
    std::vector<uint8_t>& out;
    uint64_t acc = 0;
    int bits = 0;
    void Put(uint32_t value, int n) {
        if (n == 0) return;
        acc = acc << n | (value & ((1ull << n) - 1));
        bits += n;
        while (bits >= 8) {
            const uint8_t byte = uint8_t(acc >> (bits - 8));
            out.push_back(byte);
            if (byte == 0xFF) out.push_back(0);
            bits -= 8;
        }
    }
    void Pad() {
        if (bits > 0) Put((1u << (8 - bits)) - 1, 8 - bits);
    }
};

// Copies the bits from `from` up to `to` of the file's bytes in `data`
// (offset `dataAt` on), skipping stuffed zeros.
void CopyBits(const uint8_t* data, int64_t dataAt, JpegBitAt from, JpegBitAt to, Writer& w) {
    int64_t byte = from.byte;
    int bit = from.bit;
    while (byte < to.byte) {
        const uint8_t v = data[byte - dataAt];
        w.Put(v, 8 - bit);
        bit = 0;
        byte += v == 0xFF ? 2 : 1;
    }
    if (byte == to.byte && to.bit > bit) w.Put(uint32_t(data[byte - dataAt] >> (8 - to.bit)), to.bit - bit);
}

}  // namespace

bool IndexJpegBands(std::FILE* file, int64_t scanAt, j_decompress_ptr cinfo, const std::vector<uint32_t>& rows,
                    JpegBandIndex& index) {
    const int n = cinfo->comps_in_scan;
    if (n < 1 || n > 4 || cinfo->restart_interval != 0) return false;
    std::unique_ptr<Table[]> dc(new (std::nothrow) Table[size_t(n)]);
    std::unique_ptr<Table[]> ac(new (std::nothrow) Table[size_t(n)]);
    if (!dc || !ac) return false;
    int blocks[4] = {};
    int hmax = 1, vmax = 1;
    for (int i = 0; i < cinfo->num_components; ++i) {
        hmax = std::max(hmax, cinfo->comp_info[i].h_samp_factor);
        vmax = std::max(vmax, cinfo->comp_info[i].v_samp_factor);
    }
    for (int i = 0; i < n; ++i) {
        const jpeg_component_info& c = *cinfo->cur_comp_info[i];
        if (c.dc_tbl_no < 0 || c.dc_tbl_no >= NUM_HUFF_TBLS || c.ac_tbl_no < 0 || c.ac_tbl_no >= NUM_HUFF_TBLS ||
            !BuildTable(cinfo->dc_huff_tbl_ptrs[c.dc_tbl_no], dc[i]) ||
            !BuildTable(cinfo->ac_huff_tbl_ptrs[c.ac_tbl_no], ac[i])) {
            return false;
        }
        blocks[i] = n == 1 ? 1 : c.h_samp_factor * c.v_samp_factor;
    }
    uint64_t mcusPerRow, mcuRows;
    if (n == 1) {
        mcusPerRow = (cinfo->image_width + 7) / 8;
        mcuRows = (cinfo->image_height + 7) / 8;
    } else {
        mcusPerRow = (uint64_t(cinfo->image_width) + 8u * hmax - 1) / (8u * hmax);
        mcuRows = (uint64_t(cinfo->image_height) + 8u * vmax - 1) / (8u * vmax);
    }
    Reader r;
    r.file = file;
    r.piece.reset(new (std::nothrow) uint8_t[kReadPiece]);
    if (!r.piece || !SeekFile(file, uint64_t(scanAt))) return false;
    r.pieceAt = scanAt;
    int predictor[4] = {};
    size_t next = 0;
    index.starts.clear();
    for (uint64_t row = 0; row < mcuRows; ++row) {
        const bool wanted = next < rows.size() && rows[next] == row;
        for (uint64_t x = 0; x < mcusPerRow; ++x) {
            JpegBandStart* start = nullptr;
            if (wanted && x == 0) {
                index.starts.emplace_back();
                start = &index.starts.back();
                start->mcuRow = uint32_t(row);
                start->at = r.Here();
                start->components.resize(size_t(n));
                ++next;
            }
            for (int c = 0; c < n; ++c) {
                for (int b = 0; b < blocks[c]; ++b) {
                    if (start != nullptr && b == 0) start->components[size_t(c)].dcAt = r.Here();
                    const int s = Decode(r, dc[c]);
                    if (s < 0 || s > 11) return false;
                    const int diff = Extend(r.Get(s), s);
                    if (start != nullptr && b == 0) {
                        JpegBandStart::Component& first = start->components[size_t(c)];
                        first.afterDc = r.Here();
                        if (!CodeDc(dc[c], diff + predictor[c], first)) return false;
                    }
                    predictor[c] += diff;
                    const Table& table = ac[c];
                    for (int k = 1; k < 64; ++k) {
                        if (r.bits < 32) r.Fill();
                        const uint16_t skip = table.skip[r.acc >> (64 - kLookBits)];
                        int run, size;
                        if (skip != 0) {
                            r.Skip(skip & 31);
                            run = skip >> 8 & 15;
                            size = skip >> 12;
                        } else {
                            const int rs = Decode(r, table);
                            if (rs < 0) return false;
                            run = rs >> 4;
                            size = rs & 15;
                            r.Get(size);
                        }
                        if (size != 0) {
                            k += run;
                        } else {
                            if (run != 15) break;
                            k += 15;
                        }
                    }
                    if (r.Over()) return false;
                }
            }
        }
    }
    if (next != rows.size() || r.Over()) return false;
    index.end = r.Here();
    // Nothing but the padding of the last byte before the end marker.
    const uint64_t aligned = (r.consumed + 7) / 8 * 8;
    return r.marker && r.markerCode == 0xD9 && aligned == r.loaded * 8;
}

void SpliceJpegBand(const uint8_t* data, int64_t dataAt, const JpegBandStart& start, JpegBitAt end,
                    std::vector<uint8_t>& out) {
    Writer w{out};
    for (size_t c = 0; c < start.components.size(); ++c) {
        const JpegBandStart::Component& first = start.components[c];
        w.Put(first.dcCode, first.dcLength);
        w.Put(first.dcBits, first.dcSize);
        CopyBits(data, dataAt, first.afterDc, c + 1 < start.components.size() ? start.components[c + 1].dcAt : end, w);
    }
    w.Pad();
}

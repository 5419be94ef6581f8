// The tests' own baseline scan reader (jpeg_scan_check.h), written from the
// JPEG standard's description: canonical Huffman codes, byte stuffing,
// DC differences, AC run/size pairs, restart intervals.
#include "tests/imageio/jpeg_scan_check.h"

#include <algorithm>

namespace {

// Parses a whole JPEG held in memory, walks the segments up to the scan header, then decodes every
// Huffman-coded block into quantized coefficients in natural order. The segment loop fills the
// Huffman tables, the components and the restart interval, so these must stand before the scan
// header. After it, Bits owns the read position and Decode and Extend turn its bits into values.
// Blocks land in a grid covering whole MCUs, and only the part the image needs is copied into the
// result. The first failed check ends the work with an error text.
const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A canonical code table: codes of one length are consecutive numbers, so a first code, a count
// and an offset into values describe them all.
struct Huffman {
    bool defined = false;
    // For each code length 1..16: the first code, the number of codes and
    // where their values start.
    int first[17] = {};
    int count[17] = {};
    int offset[17] = {};
    std::vector<uint8_t> values;
};

// Reads bits from the highest down, one byte at a time. The low held bits of buffer are still
// unread, and at already points past the byte they came from. The data is held by reference and
// must outlive the reader.
struct Bits {
    const std::vector<uint8_t>& data;
    size_t at;
    uint32_t buffer = 0;
    int held = 0;
    bool atMarker = false;  // a marker ends the data: no more bits
    bool overrun = false;   // bits were asked past it
    int padding = -1;       // the bits dropped at the last byte alignment, -1: none checked
    bool paddingOnes = true;

    int Bit() {
        if (held == 0) {
            if (atMarker || at >= data.size()) {
                // Past the end, 1 bits are handed out without moving at, so a decode in progress
                // still finishes; the caller looks at overrun after each block.
                overrun = true;
                return 1;
            }
            uint8_t byte = data[at];
            if (byte == 0xFF) {
                if (at + 1 < data.size() && data[at + 1] == 0x00) {
                    // FF 00 in the data stands for one byte FF, so both bytes are passed while
                    // buffer gets the FF.
                    at += 2;
                } else {
                    // at stays on the FF, where the checks for a marker expect it.
                    atMarker = true;
                    overrun = true;
                    return 1;
                }
            } else {
                ++at;
            }
            buffer = byte;
            held = 8;
        }
        --held;
        return int(buffer >> held) & 1;
    }
    int Read(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | Bit();
        return v;
    }
    // Drops the rest of the current byte, which must be 1 bits.
    void Align() {
        // With held at 3 the mask is 7, so the rest must be 111. With held at 0 both sides are 0
        // and the check passes.
        const uint32_t rest = buffer & ((1u << held) - 1);
        if (rest != (1u << held) - 1) paddingOnes = false;
        held = 0;
    }
};

// Lengthens the code bit by bit until it falls among the codes of that length. The difference
// can't go negative: a code not matched at one length lies past that length's last code, and so at
// or above the next first code. Returns -1 when 16 bits match nothing.
int Decode(Bits& bits, const Huffman& table) {
    int code = 0;
    for (int length = 1; length <= 16; ++length) {
        code = code << 1 | bits.Bit();
        if (code - table.first[length] < table.count[length]) {
            return table.values[size_t(table.offset[length] + code - table.first[length])];
        }
    }
    return -1;
}

// Values whose top bit is 0 are the negative ones: with size 3, 5 stays 5 and 2 becomes 2 - 8 + 1
// = -5. Size 0 is handled first, as it would shift by -1.
int Extend(int value, int size) { return size == 0 ? 0 : value < (1 << (size - 1)) ? value - (1 << size) + 1 : value; }

struct Component {
    int id = 0, h = 1, v = 1;
    int dcTable = 0, acTable = 0;
};

uint16_t Be16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] << 8 | f[at + 1]); }

}  // namespace

ScanCheck CheckBaselineScan(const std::vector<uint8_t>& f) {
    ScanCheck check;
    auto fail = [&check](const std::string& why) {
        check.ok = false;
        check.error = why;
        return check;
    };
    if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) return fail("no SOI");
    Huffman dc[4], ac[4];
    std::vector<Component> comps;
    size_t at = 2;
    bool scan = false;
    while (!scan) {
        if (at + 4 > f.size() || f[at] != 0xFF) return fail("marker expected at " + std::to_string(at));
        const uint8_t marker = f[at + 1];
        const size_t length = Be16(f, at + 2);
        const size_t body = at + 4;
        // The length counts its own two bytes but not the marker's, hence the minimum of 2 and the
        // step of 2 + length.
        if (length < 2 || at + 2 + length > f.size()) return fail("segment overruns the file");
        if (marker == 0xC0 || marker == 0xC1) {
            // The byte at body is the sample precision, so the height starts one further on.
            check.height = Be16(f, body + 1);
            check.width = Be16(f, body + 3);
            const int n = f[body + 5];
            for (int i = 0; i < n; ++i) {
                Component c;
                c.id = f[body + 6 + 3 * i];
                c.h = f[body + 7 + 3 * i] >> 4;
                c.v = f[body + 7 + 3 * i] & 15;
                comps.push_back(c);
            }
        } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)) {
            // C4, C8 and CC lie in this range without being frame headers, so they are let
            // through.
            return fail("not a baseline Huffman file");
        } else if (marker == 0xC4) {
            size_t p = body;
            // One segment may hold several tables, each 1 byte of class and id, 16 counts, then
            // the values.
            while (p < at + 2 + length) {
                const int cls = f[p] >> 4, id = f[p] & 3;
                Huffman& t = cls == 0 ? dc[id] : ac[id];
                t = Huffman();
                t.defined = true;
                int code = 0, total = 0;
                for (int len = 1; len <= 16; ++len) {
                    t.first[len] = code;
                    t.count[len] = f[p + size_t(len)];
                    t.offset[len] = total;
                    total += t.count[len];
                    // With counts 0, 1, 5 for lengths 1 to 3, first becomes 0, 0, 2 and offset 0,
                    // 0, 1. The bits 011 are then 3 at length 3, giving values[1 + 3 - 2], the
                    // third value.
                    code = (code + t.count[len]) << 1;
                }
                t.values.assign(f.begin() + long(p + 17), f.begin() + long(p + 17 + size_t(total)));
                p += 17 + size_t(total);
            }
        } else if (marker == 0xDD) {
            check.restartInterval = Be16(f, body);
        } else if (marker == 0xDA) {
            const int n = f[body];
            if (n != int(comps.size())) return fail("the scan does not hold every component");
            for (int i = 0; i < n; ++i) {
                comps[size_t(i)].dcTable = f[body + 2 + 2 * size_t(i)] >> 4;
                comps[size_t(i)].acTable = f[body + 2 + 2 * size_t(i)] & 3;
            }
            scan = true;
        }
        // This also runs after the scan header, leaving at on the first byte of coded data.
        at += 2 + length;
    }
    if (comps.empty() || check.width == 0 || check.height == 0) return fail("no frame");

    int hmax = 1, vmax = 1;
    for (const Component& c : comps) {
        hmax = std::max(hmax, c.h);
        vmax = std::max(vmax, c.v);
    }
    // With a single component an MCU is one block, whatever its sampling factors say.
    const bool interleaved = comps.size() > 1;
    const int mcusX = interleaved ? (check.width + 8 * hmax - 1) / (8 * hmax) : (check.width + 7) / 8;
    const int mcusY = interleaved ? (check.height + 8 * vmax - 1) / (8 * vmax) : (check.height + 7) / 8;
    // Each component's blocks over the whole MCU grid (padding blocks too).
    std::vector<std::vector<int16_t>> grid(comps.size());
    std::vector<int> gridWidth(comps.size());
    for (size_t i = 0; i < comps.size(); ++i) {
        const int bw = interleaved ? mcusX * comps[i].h : mcusX;
        const int bh = interleaved ? mcusY * comps[i].v : mcusY;
        gridWidth[i] = bw;
        grid[i].assign(size_t(bw) * size_t(bh) * 64, 0);
        ScanComponent out;
        out.h = comps[i].h;
        out.v = comps[i].v;
        // For width 100 with hmax 2 there are 7 MCUs. A component with h 2 has a grid 14 blocks
        // wide but needs (200 + 15) / 16 = 13, so its last column is padding.
        out.widthInBlocks = (check.width * comps[i].h + 8 * hmax - 1) / (8 * hmax);
        out.heightInBlocks = (check.height * comps[i].v + 8 * vmax - 1) / (8 * vmax);
        check.components.push_back(out);
    }

    Bits bits{f, at};
    std::vector<int> predictor(comps.size(), 0);
    const long totalMcus = long(mcusX) * mcusY;
    int nextRestart = 0;
    for (long mcu = 0; mcu < totalMcus; ++mcu) {
        if (check.restartInterval != 0 && mcu > 0 && mcu % long(check.restartInterval) == 0) {
            // The marker starts on a byte boundary, so the unread bits must go before at is
            // compared with it.
            bits.Align();
            if (bits.at + 2 > f.size() || f[bits.at] != 0xFF || f[bits.at + 1] != 0xD0 + nextRestart) {
                return fail("RST" + std::to_string(nextRestart) + " missing before MCU " + std::to_string(mcu));
            }
            bits.at += 2;
            bits.atMarker = false;
            nextRestart = (nextRestart + 1) % 8;
            ++check.restartMarkers;
            // DC differences start again from 0 after each restart marker.
            std::fill(predictor.begin(), predictor.end(), 0);
        }
        const int mx = int(mcu % mcusX), my = int(mcu / mcusX);
        for (size_t i = 0; i < comps.size(); ++i) {
            const Component& c = comps[i];
            const int bh = interleaved ? c.h : 1, bv = interleaved ? c.v : 1;
            for (int by = 0; by < bv; ++by) {
                for (int bx = 0; bx < bh; ++bx) {
                    // With mx 3, bh 2, bx 1 the column is 7; with my 1, bv 2, by 0 the row is 2.
                    // In a grid 14 wide that is block 35.
                    const size_t block = size_t(my * bv + by) * size_t(gridWidth[i]) + size_t(mx * bh + bx);
                    int16_t* coef = &grid[i][block * 64];
                    if (!dc[c.dcTable].defined || !ac[c.acTable].defined) return fail("Huffman table missing");
                    const int size = Decode(bits, dc[c.dcTable]);
                    if (size < 0 || size > 11) return fail("bad DC code in MCU " + std::to_string(mcu));
                    // The predictor runs on through all blocks of its component, in the order they
                    // are coded.
                    predictor[i] += Extend(bits.Read(size), size);
                    coef[0] = int16_t(predictor[i]);
                    for (int k = 1; k < 64;) {
                        const int rs = Decode(bits, ac[c.acTable]);
                        if (rs < 0) return fail("bad AC code in MCU " + std::to_string(mcu));
                        const int run = rs >> 4, s = rs & 15;
                        if (s == 0) {
                            // F0 skips 16 zeros and the block goes on; otherwise a size of 0 ends
                            // it, and the remaining coefficients keep the 0 the grid was filled
                            // with.
                            if (run != 15) break;
                            k += 16;
                            continue;
                        }
                        k += run;
                        if (k > 63) return fail("AC run past the block in MCU " + std::to_string(mcu));
                        // k counts in zigzag order. From k 1, the code 0x23 skips two to k 3, and
                        // the bits 010 store -5 at natural position 16.
                        coef[kZigzag[k]] = int16_t(Extend(bits.Read(s), s));
                        ++k;
                    }
                    if (bits.overrun) return fail("data ends inside MCU " + std::to_string(mcu));
                }
            }
        }
    }
    bits.Align();
    // paddingOnes stays false once cleared, so this one test covers the segments before every
    // restart marker as well.
    if (!bits.paddingOnes) return fail("a segment's last byte is not padded with 1 bits");
    // EOI must be the file's very last two bytes; the size test comes first and keeps both reads
    // in range.
    if (bits.at + 2 != f.size() || f[bits.at] != 0xFF || f[bits.at + 1] != 0xD9) {
        return fail("EOI does not follow the last MCU");
    }
    for (size_t i = 0; i < comps.size(); ++i) {
        ScanComponent& out = check.components[i];
        out.blocks.resize(size_t(out.widthInBlocks) * size_t(out.heightInBlocks) * 64);
        for (int y = 0; y < out.heightInBlocks; ++y) {
            // Rows are copied one by one because the grid's rows can be longer than the result's.
            std::copy_n(&grid[i][size_t(y) * size_t(gridWidth[i]) * 64], size_t(out.widthInBlocks) * 64,
                        &out.blocks[size_t(y) * size_t(out.widthInBlocks) * 64]);
        }
    }
    check.ok = true;
    return check;
}

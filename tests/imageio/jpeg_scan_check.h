// An independent reader of baseline JPEG scan data for the tests, sharing
// no code with libjpeg or the product: it parses the frame, the Huffman
// tables and DRI, walks every Huffman code of the one scan, and checks the
// restart markers strictly (each after exactly DRI MCUs, numbered RST0..7
// in turn, the byte before it padded with 1 bits, none after the last MCU).
// What it gives is the quantised coefficients of every block, which fix the
// pixels any conforming decoder makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScanComponent {
    int h = 1, v = 1;             // sampling factors
    int widthInBlocks = 0;        // blocks that hold image samples
    int heightInBlocks = 0;
    // widthInBlocks x heightInBlocks blocks, each 64 coefficients in
    // natural (row by row) order, as decoded (not dequantised).
    std::vector<int16_t> blocks;
};

struct ScanCheck {
    bool ok = false;
    std::string error;            // why not
    int width = 0, height = 0;
    unsigned restartInterval = 0;  // DRI; 0: none
    int restartMarkers = 0;       // RSTn met in the data
    std::vector<ScanComponent> components;
};

// Reads a single-scan baseline (or extended sequential Huffman) file.
ScanCheck CheckBaselineScan(const std::vector<uint8_t>& file);

// Numbers in file bytes as the formats store them (big-endian in PNG,
// little-endian in BMP), and a PNG chunk's CRC put right after a test
// changed its data: for tests that build or damage files byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

uint32_t Get32BE(const std::vector<uint8_t>& bytes, size_t at);
void Put32BE(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t Get16LE(const std::vector<uint8_t>& bytes, size_t at);
uint32_t Get32LE(const std::vector<uint8_t>& bytes, size_t at);
void Put16LE(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void Put32LE(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// Puts right the CRC of the PNG chunk whose length field is at `chunk`.
void FixCrc(std::vector<uint8_t>& png, size_t chunk);

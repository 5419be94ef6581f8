// The expected output of the sharpen filter for a whole image, worked out
// here from the kernel alone (no engine code): each byte is the weighted sum
// of its 3x3 neighbourhood (edge pixels repeated beyond the border), weights
// 488 in the centre, -94 on the four sides and 2 on the corners, divided by
// 120 truncating toward zero and clamped to 0 .. 255.
#pragma once

#include <cstdint>
#include <vector>

std::vector<uint8_t> ReferenceSharpen(const uint8_t* rgb, int width, int height);

// Latin-1 and UTF-8, both ways, and the UTF-8 check.
#include "imageio/text_encoding.h"

#include <cstddef>

// Checks and converts strings byte by byte, keeping no state between calls. The UTF-8 check takes
// a sequence's length from its lead byte, then tests the continuation bytes; the two converters
// rely on Latin-1 bytes being the code points U+0000 to U+00FF.
bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
        } else if (lead >= 0x80) {
            return false;
        }
        // Here i < text.size(), so the subtraction cannot wrap; a sequence cut off by the end
        // fails before the loop could read past it.
        if (extra > text.size() - i - 1) return false;
        for (size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            // The top two bits, then the low six: 0xE9 becomes 0xC3 0xA9.
            utf8 += static_cast<char>(0xc0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3f));
        }
    }
    return utf8;
}

bool Utf8ToLatin1(const std::string& utf8, std::string& latin1) {
    // After a failure latin1 holds the characters converted up to that point.
    latin1.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            latin1 += utf8[i];
            continue;
        }
        // Only the two-byte forms of U+0080..U+00FF (lead bytes C2, C3).
        if ((byte != 0xc2 && byte != 0xc3) || i + 1 >= utf8.size()) return false;
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if ((next & 0xc0) != 0x80) return false;
        // 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
        latin1 += static_cast<char>(((byte & 0x1f) << 6) | (next & 0x3f));
        ++i;
    }
    return true;
}

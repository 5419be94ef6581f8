// The notice of a target format that cannot hold PNG's colour chunks.
#include "imageio/codec_internals.h"

#include <vector>

std::string ColourChunksDropped(const ImageMetadata& meta, const char* format) {
    std::vector<const char*> names;
    if (meta.gamma != 0) names.push_back("gamma");
    if (meta.hasChromaticities) names.push_back("chromaticities");
    if (meta.srgbIntent >= 0) names.push_back("sRGB rendering intent");
    if (!meta.cicp.empty()) names.push_back("cICP colour signal");
    if (meta.significantBits[0] != 0) names.push_back("significant bits");
    if (meta.hasBackground) names.push_back("background colour");
    if (names.empty()) return "";
    std::string list = names[0];
    for (size_t i = 1; i < names.size(); ++i) list += std::string(i + 1 == names.size() ? " and " : ", ") + names[i];
    return list + " dropped: " + format + " cannot hold " + (names.size() == 1 ? "it" : "them");
}

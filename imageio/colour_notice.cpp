// The one notice of what a target format cannot hold: PNG's colour
// chunks, and whatever else the encoder names.
#include "imageio/codec_internals.h"

#include <vector>

void AddColourChunkNames(const ImageMetadata& meta, std::vector<std::string>& names) {
    if (meta.gamma != 0) names.push_back("gamma");
    if (meta.hasChromaticities) names.push_back("chromaticities");
    if (meta.srgbIntent >= 0) names.push_back("sRGB rendering intent");
    if (!meta.cicp.empty()) names.push_back("cICP colour signal");
    if (meta.significantBits[0] != 0) names.push_back("significant bits");
    if (meta.hasBackground) names.push_back("background colour");
}

std::string NamesDropped(const std::vector<std::string>& names, const std::string& reason) {
    if (names.empty()) return "";
    std::string list = names[0];
    for (size_t i = 1; i < names.size(); ++i) list += std::string(i + 1 == names.size() ? " and " : ", ") + names[i];
    return list + " dropped: " + reason;
}

std::string CannotHold(const std::vector<std::string>& names, const char* format) {
    return NamesDropped(names, std::string(format) + " cannot hold " + (names.size() == 1 ? "it" : "them"));
}

std::string ColourChunksDropped(const ImageMetadata& meta, const char* format) {
    std::vector<std::string> names;
    AddColourChunkNames(meta, names);
    return CannotHold(names, format);
}

// The one notice of what a target format cannot hold: PNG's colour
// chunks, and whatever else the encoder names.
#include "imageio/codec_internals.h"

#include <vector>

// Each test uses the value that means "absent" for its field: 0 for gamma, a negative number for
// the sRGB intent (so intent 0 is still named), empty for cicp. Names are appended, so what the
// caller already put in the list stays in front.
void AddColourChunkNames(const ImageMetadata& meta, std::vector<Message>& names) {
    if (meta.gamma != 0) names.push_back(Msg("name-gamma"));
    if (meta.hasChromaticities) names.push_back(Msg("name-chromaticities"));
    if (meta.srgbIntent >= 0) names.push_back(Msg("name-srgb-intent"));
    if (!meta.cicp.empty()) names.push_back(Msg("name-cicp"));
    if (meta.significantBits[0] != 0) names.push_back(Msg("name-significant-bits"));
    if (meta.hasBackground) names.push_back(Msg("name-background"));
}

Message NamesDropped(const std::vector<Message>& names, const Message& reason) {
    // With no names the result is an empty message, which callers get instead of a notice with an
    // empty list.
    if (names.empty()) return Message();
    return Msg("codec-dropped", {Listed("what", names), Nested("why", reason)});
}

Message CannotHold(const std::vector<Message>& names, const char* format) {
    if (names.empty()) return Message();
    // The count picks the wording: gamma alone takes the "it" message, gamma and chromaticities
    // the "them" one.
    return Msg(names.size() == 1 ? "codec-dropped-cannot-hold-it" : "codec-dropped-cannot-hold-them",
               {Listed("what", names), {"format", format}});
}

Message ColourChunksDropped(const ImageMetadata& meta, const char* format) {
    std::vector<Message> names;
    AddColourChunkNames(meta, names);
    return CannotHold(names, format);
}

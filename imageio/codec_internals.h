// What the codecs share among themselves and nothing outside imageio/ may
// use (the fuzz targets and the codec tests excepted): each format's own
// opener, the checked opener of a named format, and the TIFF-header test.
// Only targets that link lm_codec_internals see this header (it stops the
// build anywhere else).
#pragma once

#ifndef LM_CODEC_INTERNALS
#error "imageio/codec_internals.h is private to imageio/: use imageio/image_codec.h"
#endif

#include "imageio/image_codec.h"

// Each format's own opener, as the codec table holds it. A decoder reads
// the header (and what metadata comes before the pixels) and checks it
// against `limits` and against what the file can hold. An encoder writes
// the header and the metadata its format can hold. What they leave to the
// checks in front of them (checked_codec.cpp): a header of at least 1 x 1
// pixels of 1 to 4 channels for an encoder, counting rows, and keeping the
// first error.
OpenedDecoder OpenPngDecoder(std::FILE* file, const DecodeLimits& limits);
OpenedDecoder OpenJpegDecoder(std::FILE* file, const DecodeLimits& limits);
OpenedDecoder OpenBmpDecoder(std::FILE* file, const DecodeLimits& limits);
OpenedDecoder OpenTiffDecoder(std::FILE* file, const DecodeLimits& limits);
OpenedDecoder OpenWebpDecoder(std::FILE* file, const DecodeLimits& limits);
OpenedEncoder OpenPngEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);
OpenedEncoder OpenJpegEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);
OpenedEncoder OpenBmpEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);
OpenedEncoder OpenTiffEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);
OpenedEncoder OpenWebpEncoder(std::FILE* file, const ImageHeader& header, const EncodeOptions& options);

// The checked decoder of `format` for the file, whatever its first bytes
// say (OpenDecoder without the sniffing); Unknown gets no decoder.
OpenedDecoder OpenDecoderOf(FileFormat format, std::FILE* file, const DecodeLimits& limits);

// Whether `bytes` start a TIFF structure ("II*\0" or "MM\0*" and room for
// the first directory's offset): what ImageMetadata::exif must hold.
bool IsTiffHeader(const uint8_t* bytes, size_t count);

// What a target drops, said in one notice (colour_notice.cpp), each name
// a message of its own (Msg("name-gamma"), a codec's own "name-..."):
//   NamesDropped   "A, B and C dropped: REASON", "A dropped: REASON"; none for no names;
//   CannotHold     "A and B dropped: FORMAT cannot hold them" ("it" for one);
//   ColourChunksDropped  CannotHold of the colour chunks of `meta` ("gamma and
//                  chromaticities dropped: JPEG cannot hold them"); `format`: "JPEG", "BMP";
//   AddColourChunkNames  their names, for a list of more.
Message NamesDropped(const std::vector<Message>& names, const Message& reason);
Message CannotHold(const std::vector<Message>& names, const char* format);
Message ColourChunksDropped(const ImageMetadata& meta, const char* format);
void AddColourChunkNames(const ImageMetadata& meta, std::vector<Message>& names);

// EXIF between a TIFF file's own directories and the TIFF structure
// ImageMetadata::exif holds ("II*\0"/"MM\0*", IFD0 with a pointer to the
// EXIF IFD, as JPEG's APP1 and PNG's eXIf carry it).
//
// A TIFF file keeps its EXIF in a directory of its own that the main
// directory points to (tag 34665), and the camera's words (make, model,
// orientation, ...) in the main directory itself. So:
//   - reading, the EXIF IFD's entries are copied from the file with their
//     values, and IFD0 is made of the main directory's EXIF-worthy tags;
//   - writing, IFD0's EXIF-worthy tags become the main directory's, and
//     the EXIF IFD is written out as a directory of its own.
// The GPS directory (tag 34853) goes the same way as the EXIF IFD. The
// interoperability directory inside EXIF is left out: a small index
// ("R98") of no use to a photographer, which would need one more move. Values
// are copied as they are (a maker note's own offsets may not survive, as
// with every tool that moves EXIF).
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// The EXIF structure of the TIFF open in `tiff`, read from `file` (the
// same file), or empty when it has no EXIF IFD or it cannot be read.
std::vector<uint8_t> ReadTiffExif(TIFF* tiff, std::FILE* file);

// Sets the main directory's tags (make, model, orientation, ...) from
// `exif`'s IFD0.
void SetExifMainTags(TIFF* tiff, const std::vector<uint8_t>& exif);

// The directory `exif`'s IFD0 points at with its entry `pointer`
// (TIFFTAG_EXIFIFD or TIFFTAG_GPSIFD) as the bytes of a little-endian
// directory of its own that starts at file offset `at` (its values after
// it), or empty when `exif` has none.
std::vector<uint8_t> WriteExifIfd(const std::vector<uint8_t>& exif, uint16_t pointer, uint64_t at);

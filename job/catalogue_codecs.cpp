// The catalogue's rows for the image codecs (imageio/): their errors, their
// notices and the names they list, in the form of job/catalogue.cpp's rows
// ("{name}" where an argument goes). Catalogue() returns these with the
// job's own rows. A library's own words (libpng's, libjpeg's, libtiff's,
// libwebp's) and the system's text are arguments, shown as they were
// written, behind the tool's own words.
#include "job/message.h"

namespace {

// clang-format off
const CatalogueRow kCodecRows[] = {
    // Common, PNG and BMP (imageio/checked_codec.cpp, image_codec.cpp,
    // decode_warnings.cpp, colour_notice.cpp, png_*.cpp, bmp_*.cpp).

    // A codec's text still made as an English phrase: put into Japanese
    // through the old phrase table (job/messages.h) until its codec makes
    // its messages by id.
    {"codec-legacy", "{codec}", "{codec}"},

    // Rows filled under --fail-on none (imageio/decode_warnings.cpp): the
    // failure that stopped the reading, then the rows.
    {"codec-row-filled-black", "{why}: row {row} filled with black", "{why}: 行 {row} を黒で埋めました"},
    {"codec-row-filled-grey", "{why}: row {row} filled with grey", "{why}: 行 {row} を灰色で埋めました"},
    {"codec-rows-filled-black", "{why}: rows {from} to {to} filled with black", "{why}: 行 {from}～{to} を黒で埋めました"},
    {"codec-rows-filled-grey", "{why}: rows {from} to {to} filled with grey", "{why}: 行 {from}～{to} を灰色で埋めました"},

    // What a format cannot hold (imageio/colour_notice.cpp), its names listed.
    {"codec-dropped", "{what} dropped: {why}", "{what} を省きました: {why}"},
    {"codec-dropped-cannot-hold-it", "{what} dropped: {format} cannot hold it", "{what} を省きました: {format} には入りません"},
    {"codec-dropped-cannot-hold-them", "{what} dropped: {format} cannot hold them", "{what} を省きました: {format} には入りません"},
    {"name-gamma", "gamma", "ガンマ"},
    {"name-chromaticities", "chromaticities", "色度"},
    {"name-srgb-intent", "sRGB rendering intent", "sRGB のレンダリングインテント"},
    {"name-cicp", "cICP colour signal", "cICP の色信号"},
    {"name-significant-bits", "significant bits", "有効ビット数"},
    {"name-background", "background colour", "背景色"},
    {"name-text", "text", "テキスト"},
    {"name-resolution", "resolution", "解像度"},
    {"name-exif", "EXIF", "EXIF"},
    {"name-xmp", "XMP", "XMP"},

    // JPEG, MPF, TIFF and WebP (imageio/jpeg_*.cpp, mpf.cpp, tiff_*.cpp,
    // webp_*.cpp).
};
// clang-format on

}  // namespace

const std::vector<CatalogueRow>& CodecCatalogue() {
    static const std::vector<CatalogueRow> rows(std::begin(kCodecRows), std::end(kCodecRows));
    return rows;
}

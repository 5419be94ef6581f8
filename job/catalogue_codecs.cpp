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
    // webp_*.cpp). libjpeg's, libtiff's and libwebp's own words are the
    // argument "library_text", the system's reason "system_text".

    // JPEG: reading (imageio/jpeg_decoder.cpp, jpeg_error.cpp,
    // jpeg_parallel_decode.cpp).
    {"jpeg-read-failed", "cannot read the JPEG file: {system_text}", "JPEG ファイルを読めません: {system_text}"},
    {"jpeg-rewind-failed", "cannot go back to the start of the JPEG file: {system_text}",
     "JPEG ファイルの先頭に戻れません: {system_text}"},
    {"jpeg-seek-failed", "cannot go back in the JPEG file: {system_text}", "JPEG ファイルの中で戻れません: {system_text}"},
    {"jpeg-length-unknown", "cannot find the length of the JPEG file: {system_text}",
     "JPEG ファイルの長さが分かりません: {system_text}"},
    {"jpeg-stalled", "the JPEG reader stalled", "JPEG の読み込みが止まりました"},
    {"jpeg-too-many-scans", "JPEG has more than {scans} scans", "JPEG のスキャンが {scans} を超えています"},
    {"jpeg-no-row", "the JPEG reader gave no row", "JPEG の読み込みが行を返しませんでした"},
    {"jpeg-unexpected-layout", "the JPEG reader gave an unexpected row layout", "JPEG の読み込みが予期しない行の形を返しました"},
    {"jpeg-changed", "the JPEG file changed while it was read", "読み込み中に JPEG ファイルが変わりました"},
    {"jpeg-truncated-before-first-row", "truncated JPEG before the first row", "JPEG が最初の行の前で切れています"},
    {"jpeg-truncated", "truncated JPEG after row {row}", "JPEG が行 {row} の後で切れています"},
    {"jpeg-out-of-memory", "not enough memory to decode this JPEG", "この JPEG を読むメモリが足りません"},
    {"jpeg-empty-image", "JPEG image has a width or height of 0", "JPEG 画像の幅か高さが 0 です"},
    {"jpeg-corrupt", "corrupt JPEG data: {library_text}", "JPEG のデータが壊れています: {library_text}"},
    {"jpeg-corrupt-after-row", "corrupt JPEG data after row {row}: {library_text}",
     "JPEG のデータが壊れています（行 {row} の後）: {library_text}"},
    {"jpeg-bad", "bad JPEG: {library_text}", "壊れた JPEG: {library_text}"},
    {"jpeg-bad-after-row", "bad JPEG after row {row}: {library_text}", "壊れた JPEG（行 {row} の後）: {library_text}"},
    {"jpeg-huffman-table-missing", "bad JPEG: Huffman table {table} does not exist",
     "壊れた JPEG: ハフマンテーブル {table} がありません"},
    {"jpeg-huffman-table-undefined", "bad JPEG: Huffman table {table} is used but never defined",
     "壊れた JPEG: ハフマンテーブル {table} が定義されずに使われています"},
    {"jpeg-cmyk", "CMYK JPEG is not supported (no colour management is built in)",
     "CMYK の JPEG には対応していません（カラーマネジメントを組み込んでいません）"},
    {"jpeg-unknown-components", "JPEG with {components} colour components of unknown meaning is not supported",
     "意味の分からない {components} 個の色成分を持つ JPEG には対応していません"},
    {"jpeg-too-short", "JPEG declares {width} x {height} pixels, which need at least {least} bytes, but the file has {bytes}",
     "JPEG は {width} x {height} 画素と宣言していますが、それには {least} バイト以上が必要なのに、ファイルは {bytes} です"},
    {"codec-exif-no-tiff-header", "EXIF dropped: it does not start with a TIFF header",
     "EXIF を省きました: TIFF ヘッダーで始まっていません"},
    {"jpeg-icc-unreadable", "ICC profile dropped: {library_text}", "ICC プロファイルを省きました: {library_text}"},
    {"jpeg-icc-damaged", "ICC profile dropped: its markers are damaged", "ICC プロファイルを省きました: マーカーが壊れています"},

    // JPEG: writing (imageio/jpeg_encoder.cpp, jpeg_parallel_encode.cpp).
    {"jpeg-write-failed", "cannot write the JPEG file: {system_text}", "JPEG ファイルを書き出せません: {system_text}"},
    {"jpeg-encode-failed", "JPEG encoding failed: {library_text}", "JPEG の書き出しが失敗しました: {library_text}"},
    {"jpeg-no-strip-compressor", "JPEG encoding failed: no strip compressor",
     "JPEG の書き出しが失敗しました: ストリップの圧縮器がありません"},
    {"jpeg-strip-scan-misplaced", "JPEG encoding failed: a strip's scan data was not where libjpeg puts it",
     "JPEG の書き出しが失敗しました: ストリップのスキャンデータが libjpeg の置く位置にありません"},
    {"jpeg-strips-started", "JPEG strips already started", "JPEG のストリップはもう始まっています"},
    {"jpeg-single-strip", "JPEG strips: the image is a single strip", "JPEG のストリップ: 画像がストリップ一つだけです"},
    {"jpeg-width-limit", "width {width} exceeds the limit {limit} of JPEG", "幅 {width} が JPEG の上限 {limit} を超えています"},
    {"jpeg-height-limit", "height {height} exceeds the limit {limit} of JPEG", "高さ {height} が JPEG の上限 {limit} を超えています"},
    {"jpeg-quality-range", "JPEG quality {quality} is outside 1..100", "JPEG の画質 {quality} は 1..100 の範囲外です"},
    {"jpeg-alpha-dropped", "alpha channel dropped: JPEG has none", "アルファチャンネルを省きました: JPEG にはありません"},
    {"jpeg-density-dropped", "density dropped: {x} x {y} does not fit in JFIF's 16-bit fields",
     "解像度を省きました: {x} x {y} は JFIF の 16 ビットの欄に入りません"},
    {"jpeg-exif-too-large", "EXIF dropped: its {bytes} bytes do not fit in one JPEG marker",
     "EXIF を省きました: {bytes} バイトは JPEG のマーカー一つに入りません"},
    {"jpeg-xmp-too-large", "XMP dropped: its {bytes} bytes do not fit in one JPEG marker",
     "XMP を省きました: {bytes} バイトは JPEG のマーカー一つに入りません"},
    {"jpeg-icc-too-large", "ICC profile dropped: its {bytes} bytes exceed the {limit} a JPEG can hold",
     "ICC プロファイルを省きました: {bytes} バイトは JPEG に入る {limit} を超えています"},
    {"jpeg-comment-split", "a comment of {bytes} bytes was split over several JPEG comment markers",
     "{bytes} バイトのコメントを JPEG のコメントマーカー数個に分けました"},
    {"jpeg-text-dropped", "text dropped: JPEG keeps only comments ({keywords})",
     "テキストを省きました: JPEG はコメントだけを残します（{keywords}）"},

    // A JPEG's other segments and MPF images (imageio/jpeg_markers.cpp,
    // mpf.cpp, the JPEG encoder), and their names in the lists of what a
    // format cannot hold.
    {"jpeg-segments-over-budget", "APP segments beyond the first {mib} MiB dropped",
     "最初の {mib} MiB を超える APP セグメントを省きました"},
    {"mpf-second-index", "a second MPF index dropped", "二つ目の MPF の索引を省きました"},
    {"mpf-dropped", "MPF index and images dropped: {why}", "MPF の索引と画像を省きました: {why}"},
    {"mpf-index-unreadable", "the MPF index cannot be read", "MPF の索引を読めません"},
    {"mpf-primary-no-end", "the primary image has no end marker", "主画像に終わりのマーカーがありません"},
    {"mpf-image-inside", "the MPF index lists an image inside the primary one", "MPF の索引が主画像の中の画像を指しています"},
    {"mpf-image-outside", "the MPF index lists an image outside the file", "MPF の索引がファイルの外の画像を指しています"},
    {"mpf-image-not-jpeg", "the MPF index lists an image that is not a JPEG", "MPF の索引が JPEG でない画像を指しています"},
    {"mpf-images-too-large", "together they exceed {mib} MiB", "合わせて {mib} MiB を超えています"},
    {"mpf-images-unreadable", "they cannot be read", "読めません"},
    {"mpf-no-going-back", "standard output is written straight through, with no going back to set the MPF index",
     "標準出力には書き戻せないので MPF の索引を設定できません"},
    {"mpf-trailer-dropped", "the {bytes} bytes after the image's end dropped: no MPF index lists them",
     "画像の終わりの後の {bytes} バイトを省きました: MPF の索引にない部分です"},
    {"mpf-index-mismatch", "the MPF index does not match its images", "MPF の索引が画像と合いません"},
    {"mpf-too-large", "the image is too large for its MPF index (4 GiB)", "画像が MPF の索引には大きすぎます（4 GiB）"},
    {"mpf-index-unwritable", "cannot write the JPEG file's MPF index: {system_text}",
     "JPEG ファイルの MPF の索引を書き出せません: {system_text}"},
    {"name-iptc", "IPTC", "IPTC"},
    {"name-extended-xmp", "extended XMP", "拡張 XMP"},
    {"name-second-exif", "a second EXIF", "二つ目の EXIF"},
    {"name-second-xmp", "a second XMP packet", "二つ目の XMP パケット"},
    {"name-flashpix", "FlashPix (APP2)", "FlashPix（APP2）"},
    {"name-app-segment", "APP{n} segment", "APP{n} セグメント"},
    {"name-app-segment-named", "APP{n} ({word})", "APP{n}（{word}）"},
    {"name-hdr-gain-map", "HDR gain map", "HDR ゲインマップ"},
    {"name-preview-image", "preview image", "プレビュー画像"},
    {"name-disparity-image", "disparity image", "視差画像"},
    {"name-panorama-frame", "panorama frame", "パノラマのコマ"},
    {"name-multi-angle-frame", "multi-angle frame", "多視点のコマ"},
    {"name-mpf-image", "MPF image", "MPF の画像"},
    {"name-trailer", "the {bytes} bytes after the image's end", "画像の終わりの後の {bytes} バイト"},

    // TIFF (imageio/tiff_decoder.cpp, tiff_encoder.cpp, tiff_support.cpp).
    {"tiff-bad", "bad TIFF: {library_text}", "TIFF が壊れています: {library_text}"},
    {"tiff-unreadable", "not a readable TIFF file", "読める TIFF ファイルではありません"},
    {"tiff-no-size", "TIFF without an image size", "TIFF に画像の大きさがありません"},
    {"tiff-size-unreadable", "TIFF of {width} x {height} pixels cannot be read", "{width} x {height} 画素の TIFF は読めません"},
    {"tiff-width-limit", "TIFF width {width} exceeds the limit {limit}", "TIFF の幅 {width} が上限 {limit} を超えています"},
    {"tiff-pixel-limit", "TIFF of {width} x {height} pixels exceeds the limit of {limit} pixels",
     "{width} x {height} 画素の TIFF は上限 {limit} 画素を超えています"},
    {"tiff-float", "TIFF with floating-point samples is not supported", "浮動小数点のサンプルの TIFF には対応していません"},
    {"tiff-signed", "TIFF with signed or complex samples is not supported",
     "符号付きまたは複素数のサンプルの TIFF には対応していません"},
    {"tiff-bit-depth", "TIFF bit depth {bits} is not supported", "TIFF のビット深度 {bits} には対応していません"},
    {"tiff-palette-16-bit", "TIFF palette of 16-bit indices is not supported", "16 ビットの番号のパレットの TIFF には対応していません"},
    {"tiff-palette-no-map", "TIFF palette image without its colour map", "カラーマップのないパレットの TIFF です"},
    {"tiff-ycbcr-not-jpeg", "TIFF YCbCr outside JPEG compression is not supported",
     "JPEG 圧縮以外の YCbCr の TIFF には対応していません"},
    {"tiff-pixels-unsupported", "TIFF of {pixels} pixels is not supported", "{pixels} の画素の TIFF には対応していません"},
    {"tiff-samples-unsupported", "TIFF of {samples} samples of {bits} bits for {pixels} pixels is not supported",
     "{pixels} の画素に {bits} ビットのサンプルが {samples} 個の TIFF には対応していません"},
    {"tiff-grey", "grey", "グレー"},
    {"tiff-rgb", "RGB", "RGB"},
    {"tiff-palette", "palette", "パレット"},
    {"tiff-cmyk", "CMYK", "CMYK"},
    {"tiff-ycbcr", "YCbCr", "YCbCr"},
    {"tiff-lab", "L*a*b*", "L*a*b*"},
    {"tiff-mask", "transparency mask", "透過マスク"},
    {"tiff-logluv", "LogLuv", "LogLuv"},
    {"tiff-cfa", "colour filter array (raw sensor)", "カラーフィルター配列（センサーの生データ）"},
    {"tiff-photometric", "photometric {number}", "測光解釈 {number}"},
    {"tiff-palette-extra-samples", "TIFF palette image with extra samples is not supported",
     "追加のサンプルを持つパレットの TIFF には対応していません"},
    {"tiff-compression", "TIFF compression {compression} is not supported", "TIFF の圧縮 {compression} には対応していません"},
    {"tiff-tiles-no-size", "TIFF tiles of no size", "TIFF のタイルの大きさが 0 です"},
    {"tiff-tiles-too-large", "TIFF tiles of {bytes} bytes are too large to read (limit {limit})",
     "TIFF のタイル（{bytes} バイト）が大きすぎて読めません（上限 {limit}）"},
    {"tiff-strips-too-large", "TIFF strips of {bytes} bytes are too large to read (limit {limit})",
     "TIFF のストリップ（{bytes} バイト）が大きすぎて読めません（上限 {limit}）"},
    {"tiff-data-unreadable", "TIFF data in row {row} cannot be read: {library_text}",
     "TIFF のデータが行 {row} で読めません: {library_text}"},
    {"tiff-strip-unreadable", "TIFF strip in row {row} cannot be read: {library_text}",
     "TIFF のストリップが行 {row} で読めません: {library_text}"},
    {"tiff-tile-unreadable", "TIFF tile in row {row} cannot be read: {library_text}",
     "TIFF のタイルが行 {row} で読めません: {library_text}"},
    {"tiff-data-unreadable-silently", "TIFF data in row {row} cannot be read", "TIFF のデータが行 {row} で読めません"},
    {"tiff-strip-unreadable-silently", "TIFF strip in row {row} cannot be read", "TIFF のストリップが行 {row} で読めません"},
    {"tiff-tile-unreadable-silently", "TIFF tile in row {row} cannot be read", "TIFF のタイルが行 {row} で読めません"},
    {"tiff-warning", "TIFF warning in row {row}: {library_text}", "TIFF の警告（行 {row}）: {library_text}"},
    {"tiff-extra-samples-dropped", "{count} extra TIFF samples a pixel dropped", "画素ごとの TIFF の追加サンプル {count} 個を省きました"},
    {"tiff-multi-page", "multi-page TIFF: only its first image is read; the others are dropped",
     "複数ページの TIFF です: 最初の画像だけを読み、ほかのページは省きました"},
    {"tiff-pipe", "TIFF cannot be written to a pipe: libtiff must seek in its output",
     "TIFF はパイプには書き出せません: libtiff は出力の中を移動する必要があります"},
    {"tiff-write-failed", "cannot write the TIFF: {system_text}", "TIFF を書き出せません: {system_text}"},
    {"tiff-library-write-failed", "cannot write the TIFF: {library_text}", "TIFF を書き出せません: {library_text}"},
    {"tiff-library-refused", "cannot write the TIFF: libtiff gave no reason", "TIFF を書き出せません: libtiff は理由を示しませんでした"},
    {"tiff-exif-bigtiff", "EXIF dropped: a BigTIFF output does not carry it", "EXIF を省きました: BigTIFF の出力には入れません"},

    // Common texts the codecs above share with the others, until the common
    // section holds them.
    {"codec-out-of-memory", "out of memory", "メモリが足りません"},
    {"codec-width-limit", "image width {width} exceeds the limit {limit}", "画像の幅 {width} が上限 {limit} を超えています"},
    {"codec-pixel-limit", "image of {width} x {height} pixels exceeds the limit of {limit} pixels",
     "{width} x {height} 画素の画像は上限 {limit} 画素を超えています"},
    {"codec-reduced-16-bit", "16-bit samples reduced to 8 bits", "16 ビットのサンプルを 8 ビットにしました"},
    {"codec-data-unwritten", "the image data could not be written", "画像データを書き出せませんでした"},
    {"codec-data-incomplete", "image data incomplete: {written} of {height} rows", "画像データが不完全です: {height} 行のうち {written} 行"},
    {"codec-no-row-after-last", "no row after the last ({height})", "最後の行（{height}）の後に行はありません"},
};
// clang-format on

}  // namespace

const std::vector<CatalogueRow>& CodecCatalogue() {
    static const std::vector<CatalogueRow> rows(std::begin(kCodecRows), std::end(kCodecRows));
    return rows;
}

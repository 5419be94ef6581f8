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

    // A name in a list, shown as it is (a format, an extension).
    {"name-word", "{word}", "{word}"},

    // Every codec's checks (imageio/checked_codec.cpp).
    {"codec-empty-file", "empty file", "空のファイルです"},
    {"codec-not-an-image", "not a {formats} file", "{formats} のファイルではありません"},
    {"codec-output-format-unknown", "the output format is not {formats}", "出力の形式が {formats} ではありません"},
    {"codec-size-unwritable", "{format} image of {width} x {height} pixels cannot be written",
     "{width} x {height} 画素の {format} 画像は書き出せません"},
    {"codec-channels-unwritable", "cannot write {channels} channels a pixel as {format}",
     "1 画素 {channels} チャンネルは {format} で書き出せません"},
    {"codec-no-usable-size", "the decoder gave no usable image size", "デコーダーが使える画像サイズを返しませんでした"},
    {"codec-no-row-after-last", "no row after the last ({height})", "最後の行（{height}）の後に行はありません"},
    {"codec-incomplete", "{format} incomplete: {written} of {height} rows written",
     "{format} が不完全です: {height} 行のうち {written} 行を書き出しました"},
    {"codec-already-finished", "the {format} file is already finished", "{format} ファイルはもう書き終えています"},

    {"codec-out-of-memory", "out of memory", "メモリが足りません"},
    {"codec-16-bit-reduced", "16-bit samples reduced to 8 bits", "16 ビットのサンプルを 8 ビットにしました"},

    // What the JPEG decoder lets pass, in the tool's words
    // (imageio/decode_warnings.cpp): the flaw, then what became of it.
    {"codec-flaw-stray-bytes", "stray bytes before a JPEG marker", "JPEG マーカーの前の余分なバイト"},
    {"codec-flaw-jfif-revision", "an unknown JFIF revision", "不明な JFIF の版"},
    {"codec-flaw-progression-in-sequential", "progression parameters in a sequential JPEG scan",
     "シーケンシャルな JPEG スキャンのプログレッシブ用パラメーター"},
    {"codec-flaw-icc-markers", "damaged ICC profile markers", "ICC プロファイルの壊れたマーカー"},
    {"codec-flaw-adobe-transform", "an unknown Adobe colour transform", "不明な Adobe の色変換"},
    {"codec-flaw-arithmetic-code", "a bad arithmetic code", "算術符号の誤り"},
    {"codec-flaw-progression-sequence", "an inconsistent progression sequence", "矛盾したプログレッシブの手順"},
    {"codec-flaw-scan-ends-early", "a scan's data ending early", "スキャンのデータが途中で終わっていること"},
    {"codec-flaw-huffman-code", "a bad Huffman code", "ハフマン符号の誤り"},
    {"codec-flaw-file-ends-early", "the file ending early", "ファイルが途中で終わっていること"},
    {"codec-flaw-restart-order", "a restart marker out of sequence", "順番の違うリスタートマーカー"},
    {"codec-flaw-second-scan", "a second scan", "二つ目のスキャン"},
    {"codec-flaw-second-frame", "a second frame header (SOF)", "二つ目のフレームヘッダー（SOF）"},
    {"codec-flaw-damaged-data", "damaged JPEG data", "壊れた JPEG のデータ"},
    {"codec-flaw-ignored", "{flaw}: ignored (the pixels are whole)", "{flaw}: 無視しました（画素は無事です）"},
    {"codec-flaw-read-as-jfif-1", "{flaw}: read as JFIF 1 (the pixels are whole)", "{flaw}: JFIF 1 として読みました（画素は無事です）"},
    {"codec-flaw-after-last-row", "{flaw} after the last row: ignored (the pixels are whole)",
     "最後の行の後の{flaw}: 無視しました（画素は無事です）"},
    {"codec-flaw-damaged-after-last-row", "damaged JPEG data after the last row: ignored (the pixels are whole)",
     "最後の行の後の JPEG データが壊れています: 無視しました（画素は無事です）"},
    {"codec-flaw-jpeg-ends-early", "the JPEG file ends before its end marker: the pixels are whole",
     "JPEG ファイルが終わりのマーカーの前で終わっています: 画素は無事です"},
    {"codec-flaw-damaged-from-row", "damaged JPEG ({flaw}) from row {row} of {height}: written as far as it decodes, grey where data is missing",
     "壊れた JPEG（{flaw}、{height} 行中の行 {row} から）: 読める所まで書き出し、データのない所は灰色にしました"},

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

    // PNG (imageio/png_*.cpp). libpng's own words ({library_text},
    // {library_warning}) and the system's ({system}) stay as written.
    {"png-bad-signature", "not a PNG file (bad signature)", "PNG ファイルではありません（シグネチャが違います）"},
    {"png-truncated-header", "truncated PNG header", "PNG のヘッダーが途中で切れています"},
    {"png-first-not-ihdr", "bad PNG: the first chunk is not IHDR", "壊れた PNG: 最初のチャンクが IHDR ではありません"},
    {"png-no-pixels", "bad PNG: the image is {width}x{height} pixels", "壊れた PNG: 画像が {width}x{height} 画素です"},
    {"png-side-too-long", "bad PNG: {width}x{height} exceeds PNG's limit of 2147483647 a side",
     "壊れた PNG: {width}x{height} は PNG の一辺の上限 2147483647 を超えています"},
    {"png-too-wide", "PNG width {width} exceeds the limit {limit}", "PNG の幅 {width} が上限 {limit} を超えています"},
    {"png-too-many-pixels", "PNG of {width}x{height} pixels exceeds the limit of {limit} pixels",
     "{width}x{height} 画素の PNG は上限 {limit} 画素を超えています"},
    {"png-cannot-fit", "truncated PNG: {width}x{height} pixels cannot fit in its {bytes} bytes",
     "PNG が途中で切れています: {width}x{height} 画素は {bytes} バイトに収まりません"},
    {"png-unreadable", "cannot read PNG: {system}", "PNG を読めません: {system}"},
    {"png-bad", "bad PNG: {library_text}", "壊れた PNG: {library_text}"},
    {"png-bad-warned", "bad PNG: {library_text} ({library_warning})", "壊れた PNG: {library_text}（{library_warning}）"},
    {"png-truncated", "truncated PNG {where}", "PNG が途中で切れています（{where}）"},
    {"png-crc-error", "PNG CRC error in {chunk}", "PNG の CRC エラー（{chunk}）"},
    {"png-data-ends", "PNG image data ends {where}", "PNG の画像データが終わっています（{where}）"},
    {"png-damaged", "damaged PNG {where}: {library_text}", "PNG が壊れています（{where}）: {library_text}"},
    {"png-damaged-data", "damaged PNG image data: {library_text}", "PNG の画像データが壊れています: {library_text}"},
    {"png-damaged-data-at", "damaged PNG image data {where}: {library_text}",
     "PNG の画像データが壊れています（{where}）: {library_text}"},
    {"png-after-row", "after row {row}", "行 {row} の後"},
    {"png-at-first-row", "before the first row", "最初の行の前"},
    {"png-at-image-data", "before the image data", "画像データの前"},
    {"png-in-pass", "in interlace pass {pass} of {passes}", "インターレースのパス {pass}/{passes}"},
    {"png-after-last-row", "after the last row", "最後の行の後"},
    {"png-written-as-decoded", "{why}: written as it decodes", "{why}: 読めたとおりに書き出しました"},
    {"png-pass-black", "{why}: the pixels of pass {pass} on are black", "{why}: パス {pass} 以降の画素は黒です"},
    {"png-no-memory-for-libpng", "cannot start libpng (out of memory)", "libpng を開始できません（メモリ不足）"},
    {"png-header-changed", "PNG header changed or could not be converted to 8-bit samples",
     "PNG のヘッダーが変わったか、8 ビットのサンプルに変換できません"},
    {"png-no-memory-interlaced", "not enough memory to hold the interlaced PNG ({row_bytes} x {height} bytes)",
     "インターレース PNG を保持するメモリが足りません（{row_bytes} x {height} バイト）"},
    {"png-decoder-closed", "PNG decoder is closed", "PNG デコーダーは閉じています"},
    {"png-changed", "PNG changed while it was read", "読み込み中に PNG が変わりました"},
    {"png-ends-before-iend", "the PNG file ends before its end chunk (IEND)", "PNG ファイルが終わりのチャンク（IEND）の前で終わっています"},
    {"png-ends-after-pixels", "the PNG file ends after its pixels, before its end chunk (IEND): whatever followed them is lost",
     "PNG ファイルが画素の後、終わりのチャンク（IEND）の前で終わっています: その後にあったものは失われています"},
    {"png-faulty-srgb-profile-kept", "the embedded ICC profile is a known faulty sRGB profile; kept as it is",
     "埋め込まれた ICC プロファイルは既知の不良 sRGB プロファイルです。そのまま残しました"},
    {"png-faulty-srgb-profile-dropped", "the embedded ICC profile is a known faulty sRGB profile; dropped",
     "埋め込まれた ICC プロファイルは既知の不良 sRGB プロファイルです。省きました"},
    {"png-chunk-crc-dropped", "{chunk} chunk damaged (CRC): dropped", "{chunk} チャンクが壊れています（CRC）: 省きました"},
    {"png-some-chunk-crc-dropped", "a chunk damaged (CRC): dropped", "チャンクが壊れています（CRC）: 省きました"},
    {"png-chunk-dropped", "{chunk} chunk dropped: {library_text}", "{chunk} チャンクを省きました: {library_text}"},
    {"png-data-ignored", "PNG data ignored: {library_text}", "PNG のデータを無視しました: {library_text}"},
    {"png-chunk-too-large", "PNG {chunk} chunk of {bytes} bytes ignored: over the limit of {limit} bytes",
     "PNG の {chunk} チャンク（{bytes} バイト）を無視しました: 上限 {limit} バイトを超えています"},
    {"png-exif-not-tiff", "eXIf dropped: it does not start with a TIFF header", "eXIf を省きました: TIFF ヘッダーで始まっていません"},
    {"png-keyword-length", "text with a keyword of {bytes} bytes dropped: PNG keywords have 1 to 79",
     "キーワードが {bytes} バイトのテキストを省きました: PNG のキーワードは 1～79 バイトです"},
    {"png-unwritable", "cannot write PNG: {why}", "PNG を書き出せません: {why}"},
    {"png-library-refused", "cannot write PNG: {library_text}", "PNG を書き出せません: {library_text}"},
    {"png-compression-range", "PNG compression {level} is not 0..9", "PNG の圧縮 {level} は 0..9 ではありません"},
    {"png-density-dropped", "density dropped: too large for PNG's pHYs", "解像度を省きました: PNG の pHYs には大きすぎます"},
    {"png-keyword-invalid", "text \"{keyword}\" dropped: not a valid PNG keyword",
     "テキスト \"{keyword}\" を省きました: PNG のキーワードとして使えません"},
    {"png-text-cut-at-nul", "text \"{keyword}\" cut at a NUL byte: PNG text cannot hold it",
     "テキスト \"{keyword}\" を NUL バイトで切りました: PNG のテキストには入りません"},
    {"png-xmp-cut-at-nul", "XMP cut at a NUL byte: PNG text cannot hold it", "XMP を NUL バイトで切りました: PNG のテキストには入りません"},
    {"png-icc-rejected", "ICC profile dropped: libpng rejects it", "ICC プロファイルを省きました: libpng が受け付けません"},
    {"png-icc-rejected-said", "ICC profile dropped: libpng rejects it ({library_text})",
     "ICC プロファイルを省きました: libpng が受け付けません（{library_text}）"},
    {"png-srgb-intent-dropped", "sRGB rendering intent dropped: PNG holds it or an ICC profile, not both",
     "sRGB のレンダリングインテントを省きました: PNG に入るのはそれか ICC プロファイルのどちらかです"},
    {"png-colour-partly-dropped", "colour chunks partly dropped: libpng rejects them ({library_text})",
     "色のチャンクを一部省きました: libpng が受け付けません（{library_text}）"},
    {"png-data-unwritten", "the image data could not be written", "画像データを書き出せませんでした"},
    {"png-data-incomplete", "image data incomplete: {written} of {height} rows", "画像データが不完全です: {height} 行のうち {written} 行"},
    {"png-deflate-started", "deflate already started", "deflate はもう始まっています"},
    {"png-deflate-restart", "deflate could not restart", "deflate を再開できません"},
    {"png-deflate-dictionary", "deflate refused its dictionary", "deflate が辞書を受け付けません"},
    {"png-deflate-failed", "deflate failed ({library_text})", "deflate が失敗しました（{library_text}）"},
    {"png-deflate-no-memory", "cannot start deflate (out of memory)", "deflate を開始できません（メモリ不足）"},
    {"png-deflate-settings", "deflate refuses its settings", "deflate が設定を受け付けません"},

    // JPEG, MPF, TIFF and WebP (imageio/jpeg_*.cpp, mpf.cpp, tiff_*.cpp,
    // webp_*.cpp).
};
// clang-format on

}  // namespace

const std::vector<CatalogueRow>& CodecCatalogue() {
    static const std::vector<CatalogueRow> rows(std::begin(kCodecRows), std::end(kCodecRows));
    return rows;
}

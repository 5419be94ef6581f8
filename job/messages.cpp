// The phrase table of the texts that lower layers (the image codecs, os/,
// the usage) still give in English, and the line rewriter (rules in
// messages.h). The job's and the batch's own messages are not here: they
// are messages of job/catalogue.cpp, made by id. Japanese in the style of the guides: terse for one-line
// errors, です/ます where a sentence is said.
#include "job/messages.h"

#include <algorithm>

namespace {

// clang-format off
const MessagePair kCatalogue[] = {
    // The command line (job/options.cpp).
    // The list the codec table makes (FormatNameList), as a placeholder's
    // text of the codecs' own messages ("not a %1 file").
    {"PNG, JPEG, BMP, TIFF or WebP", "PNG・JPEG・BMP・TIFF・WebP"},

    // The codecs (imageio/): errors, then notices.
    {"empty file", "空のファイルです"},
    {"not a %1 file", "%1 のファイルではありません"},
    {"the output format is not %1", "出力の形式が %1 ではありません"},
    {"%1 image of %2 x %3 pixels cannot be written", "%2 x %3 画素の %1 画像は書き出せません"},
    {"cannot write %1 channels a pixel as %2", "1 画素 %1 チャンネルは %2 で書き出せません"},
    {"no row after the last (%1)", "最後の行（%1）の後に行はありません"},
    {"%1 incomplete: %2 of %3 rows written", "%1 が不完全です: %3 行のうち %2 行を書き出しました"},
    {"the %1 file is already finished", "%1 ファイルはもう書き終えています"},
    {"image width %1 exceeds the limit %2", "画像の幅 %1 が上限 %2 を超えています"},
    {"image of %1 x %2 pixels exceeds the limit of %3 pixels", "%1 x %2 画素の画像は上限 %3 画素を超えています"},
    {"out of memory", "メモリが足りません"},
    {"unknown write error", "不明な書き込みエラー"},
    // The decoders' flaws in the tool's own words (imageio/decode_warnings.cpp).
    {"%1: ignored (the pixels are whole)", "%1: 無視しました（画素は無事です）"},
    {"%1: read as JFIF 1 (the pixels are whole)", "%1: JFIF 1 として読みました（画素は無事です）"},
    {"%1 after the last row: ignored (the pixels are whole)", "最後の行の後の%1: 無視しました（画素は無事です）"},
    {"damaged JPEG data after the last row: ignored (the pixels are whole)", "最後の行の後の JPEG データが壊れています: 無視しました（画素は無事です）"},
    {"the JPEG file ends before its end marker: the pixels are whole", "JPEG ファイルが終わりのマーカーの前で終わっています: 画素は無事です"},
    {"damaged JPEG (%1) from row %2 of %3: written as far as it decodes, grey where data is missing",
     "壊れた JPEG（%1、%3 行中の行 %2 から）: 読める所まで書き出し、データのない所は灰色にしました"},
    {"stray bytes before a JPEG marker", "JPEG マーカーの前の余分なバイト"},
    {"an unknown JFIF revision", "不明な JFIF の版"},
    {"progression parameters in a sequential JPEG scan", "シーケンシャルな JPEG スキャンのプログレッシブ用パラメーター"},
    {"damaged ICC profile markers", "ICC プロファイルの壊れたマーカー"},
    {"an unknown Adobe colour transform", "不明な Adobe の色変換"},
    {"a bad arithmetic code", "算術符号の誤り"},
    {"an inconsistent progression sequence", "矛盾したプログレッシブの手順"},
    {"a scan's data ending early", "スキャンのデータが途中で終わっていること"},
    {"a bad Huffman code", "ハフマン符号の誤り"},
    {"the file ending early", "ファイルが途中で終わっていること"},
    {"a restart marker out of sequence", "順番の違うリスタートマーカー"},
    {"a second scan", "二つ目のスキャン"},
    {"a second frame header (SOF)", "二つ目のフレームヘッダー（SOF）"},
    {"damaged JPEG data", "壊れた JPEG のデータ"},
    {"the embedded ICC profile is a known faulty sRGB profile; kept as it is",
     "埋め込まれた ICC プロファイルは既知の不良 sRGB プロファイルです。そのまま残しました"},
    {"the embedded ICC profile is a known faulty sRGB profile; dropped",
     "埋め込まれた ICC プロファイルは既知の不良 sRGB プロファイルです。省きました"},
    {"a chunk damaged (CRC): dropped", "チャンクが壊れています（CRC）: 省きました"},
    {"%1 chunk damaged (CRC): dropped", "%1 チャンクが壊れています（CRC）: 省きました"},
    {"%1 chunk dropped: %2", "%1 チャンクを省きました: %2"},
    {"PNG data ignored: %1", "PNG のデータを無視しました: %1"},
    {"the PNG file ends after its pixels, before its end chunk (IEND): whatever followed them is lost",
     "PNG ファイルが画素の後、終わりのチャンク（IEND）の前で終わっています: その後にあったものは失われています"},
    {"the PNG file ends before its end chunk (IEND)", "PNG ファイルが終わりのチャンク（IEND）の前で終わっています"},
    // After the error, which may end in a placeholder that would take the rest.
    {"%1: row %2 filled with black", "%1: 行 %2 を黒で埋めました"},
    {"%1: row %2 filled with grey", "%1: 行 %2 を灰色で埋めました"},
    {"%1: rows %2 to %3 filled with black", "%1: 行 %2～%3 を黒で埋めました"},
    {"%1: rows %2 to %3 filled with grey", "%1: 行 %2～%3 を灰色で埋めました"},
    {"the pixels of pass %1 on are black", "パス %1 以降の画素は黒です"},
    // What a format cannot hold (imageio/colour_notice.cpp), its names listed.
    {"%1 dropped: %2 cannot hold them", "%1 を省きました: %2 には入りません"},
    {"%1 dropped: %2 cannot hold it", "%1 を省きました: %2 には入りません"},
    {"gamma", "ガンマ"},
    {"gamma, %1", "ガンマ、%1"},
    {"gamma and %1", "ガンマ、%1"},
    {"chromaticities", "色度"},
    {"chromaticities, %1", "色度、%1"},
    {"chromaticities and %1", "色度、%1"},
    {"sRGB rendering intent", "sRGB のレンダリングインテント"},
    {"sRGB rendering intent, %1", "sRGB のレンダリングインテント、%1"},
    {"sRGB rendering intent and %1", "sRGB のレンダリングインテント、%1"},
    {"cICP colour signal", "cICP の色信号"},
    {"cICP colour signal, %1", "cICP の色信号、%1"},
    {"cICP colour signal and %1", "cICP の色信号、%1"},
    {"significant bits", "有効ビット数"},
    {"significant bits, %1", "有効ビット数、%1"},
    {"significant bits and %1", "有効ビット数、%1"},
    {"background colour", "背景色"},
    {"background colour, %1", "背景色、%1"},
    {"background colour and %1", "背景色、%1"},
    {"sRGB rendering intent dropped: PNG holds it or an ICC profile, not both",
     "sRGB のレンダリングインテントを省きました: PNG に入るのはそれか ICC プロファイルのどちらかです"},
    {"colour chunks partly dropped: libpng rejects them (%1)", "色のチャンクを一部省きました: libpng が受け付けません（%1）"},
    // PNG
    {"not a PNG file (bad signature)", "PNG ファイルではありません（シグネチャが違います）"},
    {"truncated PNG header", "PNG のヘッダーが途中で切れています"},
    {"bad PNG: the first chunk is not IHDR", "壊れた PNG: 最初のチャンクが IHDR ではありません"},
    {"bad PNG: the image is %1 pixels", "壊れた PNG: 画像が %1 画素です"},
    {"bad PNG: %1 exceeds PNG's limit of 2147483647 a side", "壊れた PNG: %1 は PNG の一辺の上限 2147483647 を超えています"},
    {"bad PNG: %1", "壊れた PNG: %1"},
    {"PNG width %1 exceeds the limit %2", "PNG の幅 %1 が上限 %2 を超えています"},
    {"PNG of %1 pixels exceeds the limit of %2", "%1 画素の PNG は上限 %2 を超えています"},
    {"truncated PNG: %1 pixels cannot fit in its %2", "PNG が途中で切れています: %1 画素は %2 に収まりません"},
    {"cannot read PNG: %1", "PNG を読めません: %1"},
    {"truncated PNG %1", "PNG が途中で切れています（%1）"},
    {"PNG CRC error in %1", "PNG の CRC エラー（%1）"},
    {"PNG image data ends %1", "PNG の画像データが終わっています（%1）"},
    {"damaged PNG image data %1: %2", "PNG の画像データが壊れています（%1）: %2"},
    {"damaged PNG image data: %1", "PNG の画像データが壊れています: %1"},
    {"damaged PNG %1: %2", "PNG が壊れています（%1）: %2"},
    {"after row %1", "行 %1 の後"},
    {"before the first row", "最初の行の前"},
    {"before the image data", "画像データの前"},
    {"in interlace pass %1 of %2", "インターレースのパス %1/%2"},
    {"cannot start libpng (out of memory)", "libpng を開始できません（メモリ不足）"},
    {"PNG header changed or could not be converted to 8-bit samples", "PNG のヘッダーが変わったか、8 ビットのサンプルに変換できません"},
    {"not enough memory to hold the interlaced PNG (%1)", "インターレース PNG を保持するメモリが足りません（%1）"},
    {"PNG decoder is closed", "PNG デコーダーは閉じています"},
    {"PNG changed while it was read", "読み込み中に PNG が変わりました"},
    {"cannot write PNG: %1", "PNG を書き出せません: %1"},
    {"PNG compression %1 is not 0..9", "PNG の圧縮 %1 は 0..9 ではありません"},
    {"the image data could not be written", "画像データを書き出せませんでした"},
    {"image data incomplete: %1", "画像データが不完全です: %1"},
    {"%1 of %2 rows", "%2 行のうち %1 行"},
    {"deflate already started", "deflate はもう始まっています"},
    {"image data after the last row is not read", "最後の行の後の画像データは読みません"},
    {"seek failed", "移動できませんでした"},
    {"read error", "読み込みエラー"},
    {"write failed", "書き込みが失敗しました"},
    {"deflate could not restart", "deflate を再開できません"},
    {"deflate refused its dictionary", "deflate が辞書を受け付けません"},
    {"deflate failed (%1)", "deflate が失敗しました（%1）"},
    {"cannot start deflate (out of memory)", "deflate を開始できません（メモリ不足）"},
    {"deflate refuses its settings", "deflate が設定を受け付けません"},
    {"PNG %1 chunk of %2 bytes ignored: over the limit of %3", "PNG の %1 チャンク（%2 バイト）を無視しました: 上限 %3 を超えています"},
    {"16-bit samples reduced to 8 bits", "16 ビットのサンプルを 8 ビットにしました"},
    {"%1-bit samples reduced to 8 bits", "%1 ビットのサンプルを 8 ビットにしました"},
    {"eXIf dropped: it does not start with a TIFF header", "eXIf を省きました: TIFF ヘッダーで始まっていません"},
    {"text with a keyword of %1 bytes dropped: PNG keywords have 1 to 79", "キーワードが %1 バイトのテキストを省きました: PNG のキーワードは 1～79 バイトです"},
    {"density dropped: too large for PNG's pHYs", "解像度を省きました: PNG の pHYs には大きすぎます"},
    {"text \"%1\" dropped: not a valid PNG keyword", "テキスト \"%1\" を省きました: PNG のキーワードとして使えません"},
    {"text \"%1\" cut at a NUL byte: PNG text cannot hold it", "テキスト \"%1\" を NUL バイトで切りました: PNG のテキストには入りません"},
    {"XMP cut at a NUL byte: PNG text cannot hold it", "XMP を NUL バイトで切りました: PNG のテキストには入りません"},
    {"ICC profile dropped: libpng rejects it%1", "ICC プロファイルを省きました: libpng が受け付けません%1"},
    // JPEG
    {"cannot read the JPEG file: %1", "JPEG ファイルを読めません: %1"},
    {"cannot write the JPEG file: %1", "JPEG ファイルを書き出せません: %1"},
    {"the JPEG reader stalled", "JPEG の読み込みが止まりました"},
    {"JPEG has more than 500 scans", "JPEG のスキャンが 500 を超えています"},
    {"the JPEG reader gave no row", "JPEG の読み込みが行を返しませんでした"},
    {"truncated JPEG before the first row", "JPEG が最初の行の前で切れています"},
    {"truncated JPEG after row %1", "JPEG が行 %1 の後で切れています"},
    {"not enough memory to decode this JPEG", "この JPEG を読むメモリが足りません"},
    {"JPEG image has a width or height of 0", "JPEG 画像の幅か高さが 0 です"},
    {"corrupt JPEG data after row %1: %2", "JPEG のデータが壊れています（行 %1 の後）: %2"},
    {"corrupt JPEG data: %1", "JPEG のデータが壊れています: %1"},
    {"bad JPEG after row %1: %2", "壊れた JPEG（行 %1 の後）: %2"},
    {"bad JPEG: Huffman table %1 does not exist", "壊れた JPEG: ハフマンテーブル %1 がありません"},
    {"bad JPEG: Huffman table %1 is used but never defined", "壊れた JPEG: ハフマンテーブル %1 が定義されずに使われています"},
    {"bad JPEG: %1", "壊れた JPEG: %1"},
    {"CMYK JPEG is not supported (no colour management is built in)", "CMYK の JPEG には対応していません（カラーマネジメントを組み込んでいません）"},
    {"JPEG with %1 colour components of unknown meaning is not supported", "意味の分からない %1 個の色成分を持つ JPEG には対応していません"},
    {"JPEG declares %1 x %2 pixels, which need at least %3 bytes, but the file has %4",
     "JPEG は %1 x %2 画素と宣言していますが、それには %3 バイト以上が必要なのに、ファイルは %4 です"},
    {"cannot go back to the start of the JPEG file: %1", "JPEG ファイルの先頭に戻れません: %1"},
    {"the JPEG reader gave an unexpected row layout", "JPEG の読み込みが予期しない行の形を返しました"},
    {"the JPEG file changed while it was read", "読み込み中に JPEG ファイルが変わりました"},
    {"cannot find the length of the JPEG file: %1", "JPEG ファイルの長さが分かりません: %1"},
    {"JPEG encoding failed: %1", "JPEG の書き出しが失敗しました: %1"},
    {"width %1 exceeds the limit %2 of JPEG", "幅 %1 が JPEG の上限 %2 を超えています"},
    {"height %1 exceeds the limit %2 of JPEG", "高さ %1 が JPEG の上限 %2 を超えています"},
    {"JPEG quality %1 is outside 1..100", "JPEG の画質 %1 は 1..100 の範囲外です"},
    {"the operation was cut short", "操作が途中で終わりました"},
    {"the write was cut short", "書き込みが途中で終わりました"},
    {"EXIF dropped: it does not start with a TIFF header", "EXIF を省きました: TIFF ヘッダーで始まっていません"},
    {"ICC profile dropped: its markers are damaged", "ICC プロファイルを省きました: マーカーが壊れています"},
    {"ICC profile dropped: its %1 bytes exceed the %2 a JPEG can hold", "ICC プロファイルを省きました: %1 バイトは JPEG に入る %2 を超えています"},
    {"ICC profile dropped: %1", "ICC プロファイルを省きました: %1"},
    {"density dropped: %1 x %2 does not fit in JFIF's 16-bit fields", "解像度を省きました: %1 x %2 は JFIF の 16 ビットの欄に入りません"},
    {"alpha channel dropped: JPEG has none", "アルファチャンネルを省きました: JPEG にはありません"},
    {"EXIF dropped: its %1 bytes do not fit in one JPEG marker", "EXIF を省きました: %1 バイトは JPEG のマーカー一つに入りません"},
    {"XMP dropped: its %1 bytes do not fit in one JPEG marker", "XMP を省きました: %1 バイトは JPEG のマーカー一つに入りません"},
    {"a comment of %1 bytes was split over several JPEG comment markers", "%1 バイトのコメントを JPEG のコメントマーカー数個に分けました"},
    {"text dropped: JPEG keeps only comments (%1)", "テキストを省きました: JPEG はコメントだけを残します（%1）"},
    // A JPEG's other segments and MPF images (imageio/jpeg_markers.cpp,
    // imageio/mpf.cpp, the JPEG encoder), and their names in the lists of
    // what a format cannot hold.
    {"the %1 bytes after the image's end dropped: no MPF index lists them",
     "画像の終わりの後の %1 バイトを省きました: MPF の索引にない部分です"},
    {"the %1 bytes after the image's end", "画像の終わりの後の %1 バイト"},
    {"%1 dropped: standard output is written straight through, with no going back to set the MPF index",
     "%1 を省きました: 標準出力には書き戻せないので MPF の索引を設定できません"},
    {"MPF index and images dropped: %1", "MPF の索引と画像を省きました: %1"},
    {"the MPF index cannot be read", "MPF の索引を読めません"},
    {"the primary image has no end marker", "主画像に終わりのマーカーがありません"},
    {"the MPF index lists an image outside the file", "MPF の索引がファイルの外の画像を指しています"},
    {"the MPF index lists an image inside the primary one", "MPF の索引が主画像の中の画像を指しています"},
    {"the MPF index lists an image that is not a JPEG", "MPF の索引が JPEG でない画像を指しています"},
    {"together they exceed %1 MiB", "合わせて %1 MiB を超えています"},
    {"they cannot be read", "読めません"},
    {"APP segments beyond the first %1 MiB dropped", "最初の %1 MiB を超える APP セグメントを省きました"},
    {"a second MPF index dropped", "二つ目の MPF の索引を省きました"},
    {"the MPF index does not match its images", "MPF の索引が画像と合いません"},
    {"the image is too large for its MPF index (4 GiB)", "画像が MPF の索引には大きすぎます（4 GiB）"},
    {"cannot write the JPEG file's MPF index: %1", "JPEG ファイルの MPF の索引を書き出せません: %1"},
    {"extended XMP", "拡張 XMP"},
    {"HDR gain map", "HDR ゲインマップ"},
    {"preview image", "プレビュー画像"},
    {"disparity image", "視差画像"},
    {"panorama frame", "パノラマのコマ"},
    {"multi-angle frame", "多視点のコマ"},
    {"MPF image", "MPF の画像"},
    {"a second EXIF", "二つ目の EXIF"},
    {"a second XMP packet", "二つ目の XMP パケット"},
    {"APP%1 segment", "APP%1 セグメント"},
    // BMP
    {"truncated BMP after row %1", "BMP が行 %1 の後で切れています"},
    {"BMP pixel data cannot be read", "BMP の画素データを読めません"},
    {"truncated BMP: its RLE data stops in row %1 of %2, counted from the bottom", "BMP が途中で切れています: RLE データが下から %2 行中 %1 行目で止まっています"},
    {"BMP pixel in row %1 uses palette index %2, outside its %3", "BMP の行 %1 の画素がパレットの番号 %2 を使っていますが、範囲（%3）の外です"},
    {"BMP row form not handled", "この BMP の行の形には対応していません"},
    {"cannot seek in the BMP output: %1", "BMP の出力内を移動できません: %1"},
    {"cannot write the BMP: %1", "BMP を書き出せません: %1"},
    {"%1 dropped: BMP cannot hold them", "%1 を省きました: BMP には入りません"},
    {"%1 dropped: BMP cannot hold it", "%1 を省きました: BMP には入りません"},
    {"BMP cannot hold %1 x %2: the file would exceed 4 GiB", "BMP に %1 x %2 は入りません: ファイルが 4 GiB を超えます"},
    {"pixel aspect ratio dropped: BMP cannot hold it", "画素の縦横比を省きました: BMP には入りません"},
    {"BMP %1 mask is not one run of bits within %2", "BMP の %1 マスクが %2 の中で一続きのビットになっていません"},
    {"BMP %1 and %2 masks overlap", "BMP の %1 と %2 のマスクが重なっています"},
    {"BMP colour masks are all zero", "BMP の色のマスクがすべて 0 です"},
    {"OS/2 BMP compression %1 is not supported", "OS/2 BMP の圧縮 %1 には対応していません"},
    {"BMP RLE8 needs 8 bits a pixel, not %1", "BMP の RLE8 には 1 画素 8 ビットが必要です（%1 ではありません）"},
    {"BMP RLE4 needs 4 bits a pixel, not %1", "BMP の RLE4 には 1 画素 4 ビットが必要です（%1 ではありません）"},
    {"BMP bit fields need 16 or 32 bits a pixel, not %1", "BMP のビットフィールドには 1 画素 16 か 32 ビットが必要です（%1 ではありません）"},
    {"BMP with an embedded JPEG is not supported", "JPEG を埋め込んだ BMP には対応していません"},
    {"BMP with an embedded PNG is not supported", "PNG を埋め込んだ BMP には対応していません"},
    {"BMP compression %1 is not supported", "BMP の圧縮 %1 には対応していません"},
    {"BMP bit depth %1 is not supported", "BMP のビット深度 %1 には対応していません"},
    {"BMP of %1 bits a pixel has no palette", "1 画素 %1 ビットの BMP にパレットがありません"},
    {"BMP palette truncated", "BMP のパレットが途中で切れています"},
    {"BMP palette of %1 colours runs into the pixel data at offset %2", "%1 色の BMP パレットがオフセット %2 の画素データに重なっています"},
    {"BMP palette cannot be read", "BMP のパレットを読めません"},
    {"BMP file cannot seek", "BMP ファイル内を移動できません"},
    {"truncated BMP header: bit-field masks missing", "BMP のヘッダーが途中で切れています: ビットフィールドのマスクがありません"},
    {"truncated BMP header", "BMP のヘッダーが途中で切れています"},
    {"not a BMP file", "BMP ファイルではありません"},
    {"unknown BMP header size %1", "BMP のヘッダーの大きさ %1 が分かりません"},
    {"BMP has %1 planes, not 1", "BMP のプレーン数が %1 です（1 ではありません）"},
    {"BMP width is 0", "BMP の幅が 0 です"},
    {"BMP width %1 is negative", "BMP の幅 %1 が負です"},
    {"BMP height %1 is out of range", "BMP の高さ %1 が範囲外です"},
    {"top-down BMP cannot be RLE-compressed", "上から下への BMP は RLE 圧縮できません"},
    {"BMP width %1 exceeds the limit %2", "BMP の幅 %1 が上限 %2 を超えています"},
    {"BMP has %1 x %2 pixels, above the limit of %3", "BMP は %1 x %2 画素で、上限 %3 を超えています"},
    {"BMP pixel data offset %1 lies inside its headers", "BMP の画素データのオフセット %1 がヘッダーの中にあります"},
    {"BMP declares %1 x %2 but holds only %3 bytes", "BMP は %1 x %2 と宣言していますが、%3 バイトしかありません"},
    {"bad BMP RLE data in row %1 from the bottom: %2", "BMP の RLE データが下から行 %1 で壊れています: %2"},
    {"palette index %1 outside its %2", "パレットの番号 %1 が範囲（%2）の外です"},
    {"pixels above the top row", "一番上の行より上に画素があります"},
    {"a run passes the end of the row", "連続が行の終わりを越えています"},
    {"an end of line above the top row", "一番上の行より上に行末があります"},
    {"a delta moves past the end of the image", "移動が画像の終わりを越えています"},
    {"an absolute run passes the end of the row", "絶対モードの連続が行の終わりを越えています"},
    {"alpha channel is 0 everywhere: read as opaque", "アルファチャンネルがすべて 0 です: 不透明として読みます"},
    {"linked ICC profile ignored: only an embedded one is read", "リンクされた ICC プロファイルを無視しました: 埋め込まれたものだけを読みます"},
    {"embedded ICC profile ignored: it lies outside the file", "埋め込まれた ICC プロファイルを無視しました: ファイルの外にあります"},
    {"embedded ICC profile of %1 bytes ignored: too large", "%1 バイトの埋め込み ICC プロファイルを無視しました: 大きすぎます"},
    {"embedded ICC profile ignored: it cannot be read", "埋め込まれた ICC プロファイルを無視しました: 読めません"},

    // TIFF (imageio/tiff_decoder.cpp, tiff_encoder.cpp); libtiff's own
    // words, after a colon, stay as it says them.
    {"bad TIFF: %1", "TIFF が壊れています: %1"},
    {"not a readable TIFF file", "読める TIFF ファイルではありません"},
    {"TIFF without an image size", "TIFF に画像の大きさがありません"},
    {"TIFF of %1 x %2 pixels cannot be read", "%1 x %2 画素の TIFF は読めません"},
    {"TIFF width %1 exceeds the limit %2", "TIFF の幅 %1 が上限 %2 を超えています"},
    {"TIFF of %1 x %2 pixels exceeds the limit of %3 pixels", "%1 x %2 画素の TIFF は上限 %3 画素を超えています"},
    {"TIFF with floating-point samples is not supported", "浮動小数点のサンプルの TIFF には対応していません"},
    {"TIFF with signed or complex samples is not supported", "符号付きまたは複素数のサンプルの TIFF には対応していません"},
    {"TIFF bit depth %1 is not supported", "TIFF のビット深度 %1 には対応していません"},
    {"TIFF palette of 16-bit indices is not supported", "16 ビットの番号のパレットの TIFF には対応していません"},
    {"TIFF palette image without its colour map", "カラーマップのないパレットの TIFF です"},
    {"TIFF YCbCr outside JPEG compression is not supported", "JPEG 圧縮以外の YCbCr の TIFF には対応していません"},
    {"TIFF of %1 samples of %2 bits for %3 pixels is not supported", "%3 の画素に %2 ビットのサンプルが %1 個の TIFF には対応していません"},
    {"TIFF of %1 pixels is not supported", "%1 の画素の TIFF には対応していません"},
    {"photometric %1", "測光解釈 %1"},
    {"grey", "グレー"},
    {"palette", "パレット"},
    {"transparency mask", "透過マスク"},
    {"colour filter array (raw sensor)", "カラーフィルター配列（センサーの生データ）"},
    {"TIFF palette image with extra samples is not supported", "追加のサンプルを持つパレットの TIFF には対応していません"},
    {"TIFF compression %1 is not supported", "TIFF の圧縮 %1 には対応していません"},
    {"TIFF tiles of no size", "TIFF のタイルの大きさが 0 です"},
    {"TIFF tiles of %1 bytes are too large to read (limit %2)", "TIFF のタイル（%1 バイト）が大きすぎて読めません（上限 %2）"},
    {"TIFF strips of %1 bytes are too large to read (limit %2)", "TIFF のストリップ（%1 バイト）が大きすぎて読めません（上限 %2）"},
    {"TIFF data in row %1 cannot be read: %2", "TIFF のデータが行 %1 で読めません: %2"},
    {"TIFF strip in row %1 cannot be read: %2", "TIFF のストリップが行 %1 で読めません: %2"},
    {"TIFF tile in row %1 cannot be read: %2", "TIFF のタイルが行 %1 で読めません: %2"},
    {"TIFF warning in row %1: %2", "TIFF の警告（行 %1）: %2"},
    {"%1 extra TIFF samples a pixel dropped", "画素ごとの TIFF の追加サンプル %1 個を省きました"},
    {"multi-page TIFF: only its first image is read; the others are dropped",
     "複数ページの TIFF です: 最初の画像だけを読み、ほかのページは省きました"},
    {"cannot write the TIFF: %1", "TIFF を書き出せません: %1"},
    {"TIFF cannot be written to a pipe: libtiff must seek in its output", "TIFF はパイプには書き出せません: libtiff は出力の中を移動する必要があります"},
    {"text dropped: TIFF cannot hold it", "テキストを省きました: TIFF には入りません"},
    {"EXIF dropped: a BigTIFF output does not carry it", "EXIF を省きました: BigTIFF の出力には入れません"},

    // WebP (imageio/webp_decoder.cpp, webp_encoder.cpp).
    {"truncated WebP header", "WebP のヘッダーが途中で切れています"},
    {"bad WebP header", "WebP のヘッダーが壊れています"},
    {"the WebP file cannot be read", "WebP ファイルを読めません"},
    {"animated WebP is not supported", "アニメーション WebP には対応していません"},
    {"WebP width %1 exceeds the limit %2", "WebP の幅 %1 が上限 %2 を超えています"},
    {"WebP of %1 x %2 pixels exceeds the limit of %3 pixels", "%1 x %2 画素の WebP は上限 %3 画素を超えています"},
    {"WebP %1 chunk dropped: too large", "WebP の %1 チャンクを省きました: 大きすぎます"},
    {"WebP %1 chunk dropped: it passes the end of the file", "WebP の %1 チャンクを省きました: ファイルの終わりを越えています"},
    {"out of memory for the WebP decoder", "WebP のデコーダーのためのメモリが足りません"},
    {"truncated WebP after row %1", "WebP が行 %1 の後で切れています"},
    {"damaged WebP data after row %1", "WebP のデータが行 %1 の後で壊れています"},
    {"WebP cannot hold %1 x %2: its limit is %3 a side", "WebP に %1 x %2 は入りません: 一辺の上限は %3 です"},
    {"text dropped: WebP cannot hold it", "テキストを省きました: WebP には入りません"},
    {"resolution dropped: WebP cannot hold it", "解像度を省きました: WebP には入りません"},
    {"cannot write the WebP: %1", "WebP を書き出せません: %1"},
    {"libwebp's version does not match its headers", "libwebp の版がヘッダーと合いません"},
    {"its container cannot be made", "コンテナーを作れません"},
    {"the picture's first partition exceeds 512 KiB", "画像の最初のパーティションが 512 KiB を超えます"},
    {"bad picture size", "画像の大きさが不正です"},
    {"the file would exceed 4 GiB", "ファイルが 4 GiB を超えます"},
    {"libwebp failed", "libwebp が失敗しました"},
};
// clang-format on

// One entry, split at its placeholders: text[0] %n[0] text[1] %n[1] ...
// text[k]; text[0] and text[k] may be empty.
struct Pattern {
    std::vector<std::string> text;
    std::vector<int> slot;  // the placeholder numbers, 1-based
    const char* japanese;
    size_t fixed = 0;       // the length of the fixed text: more is more specific
};

Pattern Parse(const MessagePair& pair) {
    Pattern pattern;
    pattern.japanese = pair.japanese;
    pattern.text.emplace_back();
    for (const char* c = pair.english; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '9') {
            pattern.slot.push_back(c[1] - '0');
            pattern.text.emplace_back();
            ++c;
        } else {
            pattern.text.back() += *c;
            ++pattern.fixed;
        }
    }
    return pattern;
}

// The catalogue as patterns, the most specific first.
const std::vector<Pattern>& Patterns() {
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> all;
        for (const MessagePair& pair : MessageCatalogue()) all.push_back(Parse(pair));
        std::stable_sort(all.begin(), all.end(),
                         [](const Pattern& a, const Pattern& b) { return a.fixed > b.fixed; });
        return all;
    }();
    return patterns;
}

bool HasSeparator(const std::string& line, size_t from, size_t to) {
    const size_t found = line.find(": ", from);
    return found != std::string::npos && found + 1 < to;
}

// Matches text[piece..] of `pattern` against `line` from `at`; true with
// the placeholders' values and the end of the match.
bool MatchFrom(const Pattern& pattern, size_t piece, const std::string& line, size_t at,
               std::vector<std::string>& values, size_t& end) {
    const std::string& text = pattern.text[piece];
    if (line.compare(at, text.size(), text) != 0) return false;
    at += text.size();
    if (piece == pattern.slot.size()) {  // no placeholder after this text
        if (at != line.size() && line.compare(at, 2, ": ") != 0) return false;
        end = at;
        return true;
    }
    if (piece + 1 == pattern.slot.size() && pattern.text[piece + 1].empty()) {
        values[piece] = line.substr(at);  // the last placeholder: the rest of the line
        end = line.size();
        return true;
    }
    // The shortest value that lets the rest match, without ": " (a
    // placeholder first in the entry is never empty).
    const std::string& next = pattern.text[piece + 1];
    for (size_t found = line.find(next, at + (piece == 0 && text.empty() ? 1 : 0)); found != std::string::npos;
         found = line.find(next, found + 1)) {
        if (HasSeparator(line, at, found)) return false;
        values[piece] = line.substr(at, found - at);
        if (MatchFrom(pattern, piece + 1, line, found, values, end)) return true;
    }
    return false;
}

// The Japanese of `pattern` with its placeholders' values, each in turn
// localized.
std::string LocalizedLine(const std::string& line);

std::string Fill(const Pattern& pattern, const std::vector<std::string>& values) {
    std::string out;
    for (const char* c = pattern.japanese; *c != '\0'; ++c) {
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '9') {
            const size_t n = static_cast<size_t>(c[1] - '1');
            for (size_t i = 0; i < pattern.slot.size(); ++i) {
                if (static_cast<size_t>(pattern.slot[i] - 1) == n) out += LocalizedLine(values[i]);
            }
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

std::string LocalizedLine(const std::string& line) {
    if (!line.empty() && line[0] == '{') return line;  // a JSON line
    std::string out;
    size_t copied = 0;
    size_t at = 0;
    while (at < line.size()) {
        // A fragment starts at the line's start or after a space or "\r".
        const bool start = at == 0 || line[at - 1] == ' ' || line[at - 1] == '\r';
        bool matched = false;
        if (start && line[at] != ' ') {
            for (const Pattern& pattern : Patterns()) {
                std::vector<std::string> values(pattern.slot.size());
                size_t end = 0;
                if (!MatchFrom(pattern, 0, line, at, values, end)) continue;
                out += line.substr(copied, at - copied);
                out += Fill(pattern, values);
                copied = at = end;
                matched = true;
                break;
            }
        }
        if (!matched) ++at;
    }
    return out + line.substr(copied);
}

}  // namespace

const std::vector<MessagePair>& MessageCatalogue() {
    static const std::vector<MessagePair> catalogue(std::begin(kCatalogue), std::end(kCatalogue));
    return catalogue;
}

std::string Localized(const std::string& text) {
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            out += LocalizedLine(text.substr(start));
            break;
        }
        out += LocalizedLine(text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string LegacyJapanese(const std::string& text) { return Localized(text); }

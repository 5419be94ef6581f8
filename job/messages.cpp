// The phrase table of the texts that parts of the image codecs still give
// in English, and the line rewriter (rules in messages.h). Every other
// message is a row of job/catalogue.cpp, made by id. Japanese in the style of the guides: terse for one-line
// errors, です/ます where a sentence is said.
#include "job/messages.h"

#include <algorithm>

namespace {

// clang-format off
const MessagePair kCatalogue[] = {
    // The codecs (imageio/): what the JPEG, TIFF and WebP codecs still give
    // as phrases of the shared checks (the common, PNG and BMP texts are
    // catalogue rows, job/catalogue_codecs.cpp).
    {"empty file", "空のファイルです"},
    {"no row after the last (%1)", "最後の行（%1）の後に行はありません"},
    {"image width %1 exceeds the limit %2", "画像の幅 %1 が上限 %2 を超えています"},
    {"image of %1 x %2 pixels exceeds the limit of %3 pixels", "%1 x %2 画素の画像は上限 %3 画素を超えています"},
    {"out of memory", "メモリが足りません"},
    {"after row %1", "行 %1 の後"},
    {"before the first row", "最初の行の前"},
    {"the image data could not be written", "画像データを書き出せませんでした"},
    {"image data incomplete: %1", "画像データが不完全です: %1"},
    {"%1 of %2 rows", "%2 行のうち %1 行"},
    {"16-bit samples reduced to 8 bits", "16 ビットのサンプルを 8 ビットにしました"},
    {"%1-bit samples reduced to 8 bits", "%1 ビットのサンプルを 8 ビットにしました"},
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

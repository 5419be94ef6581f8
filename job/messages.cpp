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
    // The lists the codec and option tables make, as a placeholder's text.
    {"PNG, JPEG, BMP, TIFF or WebP", "PNG・JPEG・BMP・TIFF・WebP"},
    {".png, .jpg, .bmp, .tif or .webp", ".png・.jpg・.bmp・.tif・.webp"},
    {"png, jpeg, bmp, tiff or webp", "png・jpeg・bmp・tiff・webp"},
    {"444, 422, 420 or 440", "444・422・420・440"},
    {"warning, damage or none", "warning・damage・none"},

    // The usage text (job/options.cpp: ToolUsage and the option table's help).
    {"usage: %1", "使い方: %1"},
    {"sharpens INPUT (PNG, JPEG, BMP, TIFF or WebP) with the 3x3 sharpen filter",
     "INPUT（PNG、JPEG、BMP、TIFF、WebP）に 3×3 のシャープフィルタをかけて"},
    {"into OUTPUT, whose extension names its format: .png, .jpg/.jpeg, .bmp,",
     "OUTPUT に書き出します。形式は OUTPUT の拡張子（.png、.jpg/.jpeg、.bmp、"},
    {".tif/.tiff or .webp. OUTPUT is replaced only once the whole new image is",
     ".tif/.tiff、.webp）で決まります。OUTPUT は新しい画像を書き終えてから"},
    {"written; it may be INPUT.", "置き換えます。INPUT と同じでもかまいません。"},
    {"With -o, each INPUT goes into DIR under its own name, several at once;",
     "-o では各 INPUT を同じ名前で DIR に書き出し、何枚も同時に処理します。"},
    {"one failing file does not stop the others. --beside does the same with",
     "失敗したファイルがあってもほかは続けます。--beside も同じですが、"},
    {"each output beside its INPUT.", "出力は各 INPUT の隣に書き出します。"},
    {"INPUT '-' reads standard input; OUTPUT '-' writes standard output (not a",
     "INPUT '-' は標準入力から読み、OUTPUT '-' は --format の形式で標準出力（端末でないもの）に"},
    {"terminal) in the format --format names. Nothing is printed on success", "書き出します。成功したときは何も表示しません（-v を"},
    {"unless -v; notices and errors go to stderr.", "付けたときを除く）。お知らせとエラーは stderr に出ます。"},
    {"An option's value may follow it or be joined: --quality=80, -j4.", "オプションの値は後ろに続けるか、つなげて書きます: --quality=80、-j4。"},
    {"JPEG and lossy WebP quality 1..100 (default for JPEG:", "JPEG と非可逆 WebP の画質 1..100（JPEG の既定: 入力が"},
    {"a JPEG input's own, as its tables show, else 92; for", "JPEG ならその量子化テーブルが示す画質、ほかは 92。"},
    {"WebP: libwebp's own, 75)", "WebP の既定: libwebp の既定の 75）"},
    {"WebP output lossless (default: lossless, unless the", "WebP を可逆で書き出します（既定: 可逆。ただし入力が"},
    {"input is lossy: JPEG or lossy WebP)", "非可逆の JPEG か非可逆 WebP なら非可逆）"},
    {"WebP output lossy, at --quality", "WebP を --quality の画質で非可逆に書き出します"},
    {"JPEG chroma subsampling (default: a JPEG", "JPEG の色の間引き（既定: 入力が JPEG なら"},
    {"input's own; else 444 at quality >= 90, else 420)", "その間引き、ほかは画質 90 以上で 444、未満で 420）"},
    {"progressive JPEG (a progressive input stays progressive)", "プログレッシブ JPEG（プログレッシブの入力はそのまま）"},
    {"PNG and TIFF compression 0..9 (default: a fast level;", "PNG と TIFF の圧縮 0..9（既定: 速い設定。"},
    {"TIFF: Deflate with its predictor, 0 none)", "TIFF は予測付きの Deflate、0 で無圧縮）"},
    {"refuse an input of more pixels (default 2147483647);", "画素数がこれより多い入力は読みません（既定 2147483647）。"},
    {"wider than %1 is always refused: the filter's", "幅が %1 を超える入力は常に読みません。フィルタの"},
    {"block of 28 * width + 700 bytes must fit 2 GiB", "作業領域 28 × 幅 + 700 バイトが 2 GiB に収まる必要があります"},
    {"INPUT '-' from a pipe is first copied to a temporary", "パイプからの INPUT '-' はまず一時ファイルに写します。"},
    {"file: refuse more than N bytes (default 1073741824)", "N バイトを超えるものは読みません（既定 1073741824）"},
    {"what refuses an input:", "入力を読まない基準:"},
    {"warning: any flaw the image libraries warn of;", "warning: 画像ライブラリが警告する欠陥すべて。"},
    {"damage (default): missing or damaged pixels, while", "damage（既定）: 欠けた画素や壊れた画素。"},
    {"flaws that leave every pixel whole (stray bytes, data", "画素がすべて無事な欠陥（余分なバイト、最後の行の"},
    {"after the last row, a damaged ancillary chunk) pass", "後のデータ、壊れた補助チャンク）は注意を出して"},
    {"with a note; none: write what decodes, rows that", "通します。none: 読めた分を書き出し、読めない行は"},
    {"cannot be read filled (JPEG grey, else black)", "塗りつぶします（JPEG は灰色、ほかは黒）"},
    {"no progress bar and no batch summary (errors, and", "進み具合の表示もまとめの行も出しません（エラーと、"},
    {"no progress bar, no informational lines (errors, and", "進み具合の表示もお知らせの行も出しません（エラーと、"},
    {"notes on what a format cannot keep, still go to stderr)", "形式が保てないものの注意は stderr に出ます）"},
    {"say the JPEG quality and subsampling chosen, and why", "選んだ JPEG の画質と色の間引き、その理由を表示します"},
    {"say the image's size, the file written and the JPEG", "画像の大きさ、書き出したファイル、選んだ JPEG の"},
    {"quality and subsampling chosen, and why (without -o)", "画質と色の間引き、その理由を表示します（-o なしのとき）"},
    {"(without -o)", "（-o なしのとき）"},
    {"1..1024 (default: the number of processors): one file", "1..1024（既定: プロセッサの数）。1 ファイルでは"},
    {"runs decoding, filter and encoding side by side; a", "読み込み・フィルタ・書き出しを並行して行い、"},
    {"batch runs up to N files at once", "まとめて処理するときは最大 N ファイルを同時に処理します"},
    {"write each INPUT into the existing folder DIR", "各 INPUT を既存のフォルダ DIR に書き出します"},
    {"write each INPUT into the folder DIR (made when its", "各 INPUT をフォルダ DIR に書き出します（DIR がなければ、"},
    {"parent folder exists)", "親フォルダがあるときに作ります）"},
    {"write each INPUT (a folder: its pictures) beside itself", "各 INPUT（フォルダならその中の画像）をその隣に"},
    {"as NAME-sharp.EXT, or NAME-sharp (2).EXT and so on:", "NAME-sharp.EXT、NAME-sharp (2).EXT などとして書き出します。"},
    {"no file is ever replaced", "ファイルを置き換えることはありません"},
    {"with -o or --beside: outputs in that format (default:", "-o か --beside のとき: 出力をその形式にします（既定:"},
    {"each input's own, keeping its extension)", "各入力の形式で、拡張子もそのまま）"},
    {"OUTPUT '-': its format (required); with -o or --beside:", "OUTPUT '-' のとき: その形式（必須）。-o か --beside のとき:"},
    {"outputs in that format (default: each input's own,", "出力をその形式にします（既定: 各入力の形式で、"},
    {"keeping its extension); jpg, jpe, dib, tif name them too", "拡張子もそのまま）。jpg、jpe、dib、tif でも指定できます"},
    {"with -o: replace existing outputs (else they are", "-o のとき: 既存の出力を置き換えます（付けないときは"},
    {"left alone and reported as failed)", "そのまま残し、失敗として表示します）"},
    {"skipped); a read-only file is never replaced", "スキップします）。読み取り専用のファイルは置き換えません"},
    {"one JSON object per file on stdout (input, output,", "1 ファイルにつき JSON オブジェクトを一つ stdout に出します（input、output、"},
    {"status, code, reason, row, width, height, seconds)", "status、code、reason、row、width、height、seconds）。"},
    {"and nothing else there", "stdout にはほかに何も出しません"},
    {"the version, the filter's SIMD path and the image", "バージョン、フィルタの SIMD の経路、画像"},
    {"libraries' versions", "ライブラリのバージョンを表示します"},
    {"this text", "この説明"},
    {"filter module (default: LM_FOCUS.dll beside filterhost.exe)", "フィルタモジュール（既定: filterhost.exe の隣の LM_FOCUS.dll）"},
    {"show the module's options dialog; settings file in DIR", "モジュールの設定ダイアログを開きます。設定ファイルは DIR に置きます"},
    {"started from Explorer (a console of its own): do not", "エクスプローラーから起動したとき（専用のコンソール）:"},
    {"wait for a key at the end", "最後にキーを待ちません"},

    // One file (job/sharpen_file.cpp, job/stream_host.cpp, job/jpeg_choice.cpp).
    {"it is a folder", "フォルダです"},
    {"there is no standard input", "標準入力がありません"},
    {"%1 (the engine's path on this processor)", "%1（このプロセッサでのエンジンの経路）"},
    {"%1 (LM_FOCUS.dll's engine on this processor; another --module chooses its own)",
     "%1（このプロセッサでの LM_FOCUS.dll のエンジン。ほかの --module はそれぞれで選びます）"},
    {"none: the filter module %1 cannot be found", "なし: フィルタモジュール %1 が見つかりません"},
    {"the decoder gave no usable image size", "デコーダーが使える画像サイズを返しませんでした"},
    {"no memory for rows %1 pixels wide", "幅 %1 画素の行のためのメモリがありません"},
    {"the filter returned 0", "フィルタが 0 を返しました"},
    {"it stored %1 of %2 rows", "%2 行のうち %1 行しか格納しませんでした"},
    {"the filter stored row %1 without fetching it near its turn (its alpha is not kept)",
     "フィルタが行 %1 を順番の近くで取得せずに格納しました（その行のアルファは保持していません）"},
    {"the filter stored row %1 while row %2 and %3 others were still to come",
     "フィルタが行 %1 を格納しましたが、行 %2 とほか %3 行がまだです"},
    {"no memory to hold a row stored ahead of its turn", "順番より先に格納された行を保持するメモリがありません"},
    {"quality %1 and %2, %3", "画質 %1、%2（%3）"},
    {"quality %1, %2 and progressive, %3", "画質 %1、%2、プログレッシブ（%3）"},
    {"quality %1 and progressive, %2", "画質 %1、プログレッシブ（%2）"},
    {"quality %1, %2", "画質 %1（%2）"},
    {"quality %1 (%2) and %3 (%4)", "画質 %1（%2）、%3（%4）"},
    {"quality %1 (%2), %3 (%4) and progressive (%5)", "画質 %1（%2）、%3（%4）、プログレッシブ（%5）"},
    {"quality %1 (%2) and progressive (%3)", "画質 %1（%2）、プログレッシブ（%3）"},
    {"as asked", "指定どおり"},
    {"as the input", "入力と同じ"},
    {"the default", "既定"},

    // The batch (batch/batch.cpp, job/progress_bar.cpp).
    {"no such folder (-o names an existing folder)", "そのようなフォルダはありません（-o には既存のフォルダを指定します）"},
    {"no such folder (-o names a folder, or one to make in an existing folder)",
     "そのようなフォルダはありません（-o には、あるフォルダか、あるフォルダの中に作るフォルダを指定します）"},
    {"%1/%2 files, %3 failed, %4 files/s", "%1/%2 ファイル、失敗 %3、%4 ファイル/秒"},
    {"%1/%2 files, %3 failed", "%1/%2 ファイル、失敗 %3"},

    // filterhost.exe (host/).
    {"filter: %1", "フィルタ: %1"},
    {"settings folder '%1' does not exist", "設定フォルダ '%1' がありません"},
    {"settings folder '%1' cannot be named in the system code page", "設定フォルダ '%1' の名前はシステムのコードページで表せません"},
    {"settings folder '%1' is too long (at most 243 bytes)", "設定フォルダ '%1' の名前が長すぎます（243 バイトまで）"},
    {"cannot create the host window", "ホストのウィンドウを作れません"},
    {"options dialog closed; settings file: %1", "設定ダイアログを閉じました。設定ファイル: %1"},
    {"settings saved to %1", "設定を保存しました: %1"},
    {"cancelled; settings unchanged", "取り消しました。設定は変わりません"},
    {"filter module '%1' lacks entry point ordinal %2 %3 (%4)", "フィルタモジュール '%1' に入口（序数 %2、%3）がありません（%4）"},
    {"neither by ordinal nor by name", "序数でも名前でも見つかりません"},
    {"no export at that ordinal", "その序数のエクスポートがありません"},
    {"no export of that name", "その名前のエクスポートがありません"},
    {"the ordinal and the name lead to different routines", "序数と名前が別のルーチンを指しています"},
    {"cannot load filter module '%1' (error %2: %3)", "フィルタモジュール '%1' を読み込めません（エラー %2: %3）"},
    {"unhandled exception %1 at %2", "処理されない例外 %1（アドレス %2）"},
    {"press any key to close", "何かキーを押すと閉じます"},
    // The help of a double-click (host/explorer.cpp).
    {"filterhost.exe sharpens PNG, JPEG and BMP pictures with the filter of",
     "filterhost.exe は、LM_FOCUS.dll のフィルタ（シャープ）で PNG・JPEG・BMP の"},
    {"LM_FOCUS.dll (シャープ).", "画像にシャープをかけます。"},
    {"Without a command prompt:", "コマンドプロンプトを使わずに:"},
    {"- drop pictures or a folder on filterhost.exe, or on a shortcut to it;",
     "- 画像やフォルダを filterhost.exe（またはそのショートカット）にドロップします。"},
    {"- or put a shortcut to it in the \"Send to\" folder (type shell:sendto in",
     "- または、「送る」フォルダ（エクスプローラーのアドレス欄に shell:sendto と"},
    {"Explorer's address bar) and choose Send to on pictures you right-click.",
     "入力します）にショートカットを置き、画像を右クリックして「送る」を選びます。"},
    {"Each picture is written beside itself as NAME-sharp.EXT in its own format",
     "各画像の隣に、同じ形式で NAME-sharp.EXT ができます（その名前があるときは"},
    {"(NAME-sharp (2).EXT and so on when that name exists): no file is ever",
     "NAME-sharp (2).EXT など）。ファイルが置き換えられることはありません。"},
    {"replaced. A folder's pictures are all done, not those in its subfolders.",
     "フォルダはその中の画像をすべて処理します（中のフォルダの画像は除きます）。"},
    {"The guide: INSTALL-en.txt / INSTALL-ja.txt beside this program; the command",
     "説明書: このプログラムの隣の INSTALL-ja.txt / INSTALL-en.txt。コマンドラインの"},
    {"line: filterhost --help in a command prompt.", "説明: コマンドプロンプトで filterhost --help と入力します。"},

    // The system layer (os/).
    {"the C runtime cannot open the file", "C ランタイムがファイルを開けません"},
    {"no unused temporary name after %1 tries", "%1 回試しても使われていない一時ファイル名がありません"},
    {"error %1", "エラー %1"},
    {"the C runtime cannot open the temporary file", "C ランタイムが一時ファイルを開けません"},
    {"%1 (temporary folder %2)", "%1（一時フォルダ %2）"},
    {"%1 (temporary folder)", "%1（一時フォルダ）"},
    // The image libraries' versions (imageio/library_versions.cpp).
    {"(running %1)", "（実行中は %1）"},
    {"(libjpeg API %1; SIMD code built in and in use)", "（libjpeg API %1、SIMD コードを組み込み、使っています）"},
    {"(libjpeg API %1; SIMD code built in, not usable on this CPU)", "（libjpeg API %1、SIMD コードを組み込み済み、この CPU では使えません）"},
    {"(libjpeg API %1; built without its SIMD code)", "（libjpeg API %1、SIMD コードなしでビルド）"},
    {"(libjpeg API %1; the system's shared library; its SIMD use is its own)",
     "（libjpeg API %1、システムの共有ライブラリ。SIMD を使うかはそのライブラリ次第です）"},

    // The file layer's reason when no system call failed (os/file_access_*.cpp),
    // while os/ gives its texts as English phrases.
    {"the operation was cut short", "操作が途中で終わりました"},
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

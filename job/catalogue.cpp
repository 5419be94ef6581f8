// The catalogue of the tools' messages: one row per id, its English and its
// Japanese, "{name}" where an argument goes (job/message.h). Japanese in the
// style of the guides: terse for one-line errors, です/ます where a sentence
// is said. Ids are stable: scripts read them as --json's "code".
#include "job/message.h"

namespace {

// clang-format off
const CatalogueRow kRows[] = {
    // The command line (job/options.cpp).
    {"usage-unknown-option", "unknown option '{option}'", "不明なオプションです: '{option}'"},
    {"usage-no-value", "{option} takes no value", "{option} には値を付けません"},
    {"usage-needs-value", "{option} needs a value", "{option} には値が必要です"},
    {"usage-number-at-least", "{option} takes a whole number of at least {lo}, not '{value}'",
     "{option} には {lo} 以上の整数を指定します（'{value}' は使えません）"},
    {"usage-number-range", "{option} takes a whole number from {lo} to {hi}, not '{value}'",
     "{option} には {lo} から {hi} までの整数を指定します（'{value}' は使えません）"},
    {"usage-choice", "{option} takes {words}, not '{value}'", "{option} には {words} のどれかを指定します（'{value}' は使えません）"},
    {"usage-folder", "{option} takes a folder, not '{value}'", "{option} にはフォルダを指定します（'{value}' は使えません）"},
    {"usage-options-files", "--options takes no INPUT or OUTPUT", "--options には INPUT も OUTPUT も付けません"},
    {"usage-beside-and-o", "--beside and -o both say where outputs go; give one",
     "--beside と -o はどちらも出力先を決めます。どちらか一つにしてください"},
    {"usage-beside-overwrite", "--beside never replaces a file; it takes no --overwrite",
     "--beside はファイルを置き換えないので、--overwrite は付けられません"},
    {"usage-beside-no-input", "name one or more INPUT files or folders for --beside",
     "--beside には INPUT のファイルかフォルダを一つ以上指定してください"},
    {"usage-o-no-input", "name one or more INPUT files for -o", "-o には INPUT のファイルを一つ以上指定してください"},
    {"usage-batch-standard-input", "INPUT '-' (standard input) is for the one-file form: INPUT OUTPUT",
     "INPUT '-'（標準入力）は 1 ファイルの形（INPUT OUTPUT）で使います"},
    {"usage-standard-output-format", "OUTPUT '-' (standard output) needs --format png, jpeg, bmp, tiff or webp",
     "OUTPUT '-'（標準出力）には --format png、jpeg、bmp、tiff、webp のどれかが必要です"},
    {"usage-lossless-and-lossy", "--lossless and --lossy ask for opposite WebP codings; give one",
     "--lossless と --lossy は WebP の逆の書き方です。どちらか一つにしてください"},
    {"usage-json-standard-output", "--json writes to standard output, which OUTPUT '-' holds; give an OUTPUT file",
     "--json は標準出力に書きますが、そこは OUTPUT '-' が使います。OUTPUT にはファイルを指定してください"},
    {"usage-format-classic", "--format is for OUTPUT '-' and the batch forms (-o DIR, --beside); OUTPUT's extension names its format",
     "--format は OUTPUT '-' とまとめて処理する形（-o DIR、--beside）で使います。OUTPUT の形式は拡張子で決まります"},
    {"usage-overwrite-classic", "--overwrite is for the batch form (-o DIR); an OUTPUT is always replaced",
     "--overwrite はまとめて処理する形（-o DIR）で使います。OUTPUT は常に置き換えます"},
    {"usage-two-files", "name an INPUT and an OUTPUT file", "INPUT と OUTPUT のファイルを指定してください"},
    {"usage-too-many-files", "too many file names: '{file}'", "ファイル名が多すぎます: '{file}'"},
    {"usage-try-help", "try '{program} --help'", "使い方は '{program} --help' で表示します"},

    // The usage text (job/options.cpp): its head, then each option's help
    // (the English laid out by hand, "\n" between its lines; the Japanese
    // wrapped to the terminal's columns when it is shown).
    {"usage-head", "usage:", "使い方:"},
    {"usage-about",
     "sharpens INPUT (PNG, JPEG, BMP, TIFF or WebP) with the 3x3 sharpen filter\n"
     "into OUTPUT, whose extension names its format: .png, .jpg/.jpeg, .bmp,\n"
     ".tif/.tiff or .webp. OUTPUT is replaced only once the whole new image is\n"
     "written; it may be INPUT.\n"
     "INPUT '-' reads standard input; OUTPUT '-' writes standard output (not a\n"
     "terminal) in the format --format names. Nothing is printed on success\n"
     "unless -v; notices and errors go to stderr.\n"
     "An option's value may follow it or be joined: --quality=80, -j4.\n"
     "With -o, each INPUT goes into DIR under its own name, several at once;\n"
     "one failing file does not stop the others. --beside does the same with\n"
     "each output beside its INPUT.",
     "INPUT（PNG、JPEG、BMP、TIFF、WebP）に 3×3 のシャープフィルタをかけて OUTPUT に書き出します。"
     "形式は OUTPUT の拡張子（.png、.jpg/.jpeg、.bmp、.tif/.tiff、.webp）で決まります。"
     "OUTPUT は新しい画像を書き終えてから置き換えます。INPUT と同じでもかまいません。\n"
     "INPUT '-' は標準入力から読み、OUTPUT '-' は --format の形式で標準出力（端末でないもの）に書き出します。"
     "成功したときは何も表示しません（-v を付けたときを除く）。お知らせとエラーは stderr に出ます。\n"
     "オプションの値は後ろに続けるか、つなげて書きます: --quality=80、-j4。\n"
     "-o では各 INPUT を同じ名前で DIR に書き出し、何枚も同時に処理します。失敗したファイルがあってもほかは続けます。"
     "--beside も同じですが、出力は各 INPUT の隣に書き出します。"},
    {"help-quality",
     "JPEG and lossy WebP quality 1..100 (default for JPEG:\n"
     "a JPEG input's own, as its tables show, else 92; for\n"
     "WebP: libwebp's own, 75)",
     "JPEG と非可逆 WebP の画質 1..100（JPEG の既定: 入力が JPEG ならその量子化テーブルが示す画質、ほかは 92。WebP の既定: libwebp の既定の 75）"},
    {"help-lossless",
     "WebP output lossless (default: lossless, unless the\n"
     "input is lossy: JPEG or lossy WebP)",
     "WebP を可逆で書き出します（既定: 可逆。ただし入力が非可逆の JPEG か非可逆 WebP なら非可逆）"},
    {"help-lossy", "WebP output lossy, at --quality", "WebP を --quality の画質で非可逆に書き出します"},
    {"help-subsampling",
     "JPEG chroma subsampling (default: a JPEG\n"
     "input's own; else 444 at quality >= 90, else 420)",
     "JPEG の色の間引き（既定: 入力が JPEG ならその間引き、ほかは画質 90 以上で 444、未満で 420）"},
    {"help-progressive",
     "progressive JPEG (a progressive input stays progressive)",
     "プログレッシブ JPEG（プログレッシブの入力はそのまま）"},
    {"help-compression",
     "PNG and TIFF compression 0..9 (default: a fast level;\n"
     "TIFF: Deflate with its predictor, 0 none)",
     "PNG と TIFF の圧縮 0..9（既定: 速い設定。TIFF は予測付きの Deflate、0 で無圧縮）"},
    {"help-max-pixels",
     "refuse an input of more pixels (default 2147483647);\n"
     "wider than {limit} is always refused: the filter's\n"
     "block of 28 * width + 700 bytes must fit 2 GiB",
     "画素数がこれより多い入力は読みません（既定 2147483647）。幅が {limit} を超える入力は常に読みません。フィルタの作業領域 28 × 幅 + 700 バイトが 2 GiB に収まる必要があります"},
    {"help-max-input-bytes",
     "INPUT '-' from a pipe is first copied to a temporary\n"
     "file: refuse more than N bytes (default 1073741824)",
     "パイプからの INPUT '-' はまず一時ファイルに写します。N バイトを超えるものは読みません（既定 1073741824）"},
    {"help-fail-on",
     "what refuses an input:\n"
     "warning: any flaw the image libraries warn of;\n"
     "damage (default): missing or damaged pixels, while\n"
     "flaws that leave every pixel whole (stray bytes, data\n"
     "after the last row, a damaged ancillary chunk) pass\n"
     "with a note; none: write what decodes, rows that\n"
     "cannot be read filled (JPEG grey, else black)",
     "入力を読まない基準:\n"
     "warning: 画像ライブラリが警告する欠陥すべて。\n"
     "damage（既定）: 欠けた画素や壊れた画素。画素がすべて無事な欠陥（余分なバイト、最後の行の後のデータ、壊れた補助チャンク）は注意を出して通します。\n"
     "none: 読めた分を書き出し、読めない行は塗りつぶします（JPEG は灰色、ほかは黒）"},
    {"help-quiet",
     "no progress bar and no batch summary (errors, and\n"
     "notes on what a format cannot keep, still go to stderr)",
     "進み具合の表示もまとめの行も出しません（エラーと、形式が保てないものの注意は stderr に出ます）"},
    {"help-verbose",
     "say the image's size, the file written and the JPEG\n"
     "quality and subsampling chosen, and why (without -o)",
     "画像の大きさ、書き出したファイル、選んだ JPEG の画質と色の間引き、その理由を表示します（-o なしのとき）"},
    {"help-jobs",
     "1..1024 (default: the number of processors): one file\n"
     "runs decoding, filter and encoding side by side; a\n"
     "batch runs up to N files at once",
     "1..1024（既定: プロセッサの数）。1 ファイルでは読み込み・フィルタ・書き出しを並行して行い、まとめて処理するときは最大 N ファイルを同時に処理します"},
    {"help-output-dir",
     "write each INPUT into the folder DIR (made when its\n"
     "parent folder exists)",
     "各 INPUT をフォルダ DIR に書き出します（DIR がなければ、親フォルダがあるときに作ります）"},
    {"help-beside",
     "write each INPUT (a folder: its pictures) beside itself\n"
     "as NAME-sharp.EXT, or NAME-sharp (2).EXT and so on:\n"
     "no file is ever replaced",
     "各 INPUT（フォルダならその中の画像）をその隣に NAME-sharp.EXT、NAME-sharp (2).EXT などとして書き出します。ファイルを置き換えることはありません"},
    {"help-format",
     "OUTPUT '-': its format (required); with -o or --beside:\n"
     "outputs in that format (default: each input's own,\n"
     "keeping its extension); jpg, jpe, dib, tif name them too",
     "OUTPUT '-' のとき: その形式（必須）。-o か --beside のとき: 出力をその形式にします（既定: 各入力の形式で、拡張子もそのまま）。jpg、jpe、dib、tif でも指定できます"},
    {"help-overwrite",
     "with -o: replace existing outputs (else they are\n"
     "skipped); a read-only file is never replaced",
     "-o のとき: 既存の出力を置き換えます（付けないときはスキップします）。読み取り専用のファイルは置き換えません"},
    {"help-json",
     "one JSON object per file on stdout (input, output,\n"
     "status, code, reason, row, width, height, seconds)\n"
     "and nothing else there",
     "1 ファイルにつき JSON オブジェクトを一つ stdout に出します（input、output、status、code、reason、row、width、height、seconds）。stdout にはほかに何も出しません"},
    {"help-help", "this text", "この説明"},
    {"help-version",
     "the version, the filter's SIMD path and the image\n"
     "libraries' versions",
     "バージョン、フィルタの SIMD の経路、画像ライブラリのバージョンを表示します"},
    {"help-module",
     "filter module (default: LM_FOCUS.dll beside filterhost.exe)",
     "フィルタモジュール（既定: filterhost.exe の隣の LM_FOCUS.dll）"},
    {"help-options",
     "show the module's options dialog; settings file in DIR",
     "モジュールの設定ダイアログを開きます。設定ファイルは DIR に置きます"},
    {"help-no-pause",
     "started from Explorer (a console of its own): do not\n"
     "wait for a key at the end",
     "エクスプローラーから起動したとき（専用のコンソール）: 最後にキーを待ちません"},

    // What a file is called when it is a standard stream.
    {"standard-input", "standard input", "標準入力"},
    {"standard-output", "standard output", "標準出力"},

    // The output of one file (job/sharpen_file.cpp).
    {"output-unknown-format", "name a {extensions} file", "{extensions} のファイル名にしてください"},
    {"output-terminal", "OUTPUT '-': standard output is a terminal; redirect it to a file or a pipe (> out.{extension}, | ...)",
     "OUTPUT '-': 標準出力が端末です。ファイルかパイプにリダイレクトしてください（> out.{extension}、| ...）"},
    {"output-unwritable", "cannot be written: {why}", "書き出せません: {why}"},
    {"output-codec-unwritable", "cannot be written: {codec}", "書き出せません: {codec}"},
    {"output-folder", "it is a folder", "フォルダです"},
    {"output-folder-use-o", "a folder; to write into it, give -o {folder}",
     "フォルダです。その中に書き出すには -o {folder} を付けてください"},
    {"output-exists", "exists; --overwrite replaces it", "すでにあります（--overwrite で置き換えます）"},
    {"output-read-only", "is read-only; not replaced", "読み取り専用です。置き換えません"},
    {"output-no-temporary", "cannot create a file in its folder: {why}", "そのフォルダにファイルを作れません: {why}"},
    {"output-incomplete", "{reason}; what standard output got is an incomplete image",
     "{reason}。標準出力に出したものは不完全な画像です"},
    {"encoder-refused", "{codec}", "{codec}"},

    // The input of one file (job/input_file.cpp, job/sharpen_file.cpp).
    {"input-too-large", "more than {limit} bytes (--max-input-bytes)", "{limit} バイトを超えています（--max-input-bytes）"},
    {"input-copy-failed", "cannot copy it into a temporary file: {why}", "一時ファイルに写せません: {why}"},
    {"input-copy-no-temporary", "cannot make a temporary file to copy it into: {why}", "写すための一時ファイルを作れません: {why}"},
    {"input-unreadable", "cannot be read: {why}", "読めません: {why}"},
    {"input-unopened", "cannot open: {why}", "開けません: {why}"},
    {"input-terminal", "cannot open: standard input is a terminal; pipe or redirect an image into it",
     "開けません: 標準入力が端末です。画像をパイプかリダイレクトで渡してください"},
    {"input-undecodable", "{codec}", "{codec}"},
    {"input-notice", "{codec}", "{codec}"},
    {"input-too-wide", "width {width} exceeds the limit {limit} (the filter's working block must fit 2 GiB)",
     "幅 {width} が上限 {limit} を超えています（フィルタの作業領域が 2 GiB に収まりません）"},
    {"input-too-many-pixels", "{pixels} pixels exceed the limit {limit} (--max-pixels)",
     "{pixels} 画素は上限 {limit} を超えています（--max-pixels）"},
    {"rows-filled", "rows from {row} could not be read and were filled", "行 {row} 以降を読めず、塗りつぶしました"},

    // The streaming host's own failures (job/stream_host.cpp), inside the
    // failures below.
    {"stream-no-image-size", "the decoder gave no usable image size", "デコーダーが使える画像サイズを返しませんでした"},
    {"stream-no-row-memory", "no memory for rows {width} pixels wide", "幅 {width} 画素の行のためのメモリがありません"},
    {"stream-filter-returned-0", "the filter returned 0", "フィルタが 0 を返しました"},
    {"stream-rows-unstored", "it stored {stored} of {rows} rows", "{rows} 行のうち {stored} 行しか格納しませんでした"},
    {"stream-stored-unfetched", "the filter stored row {row} without fetching it near its turn (its alpha is not kept)",
     "フィルタが行 {row} を順番の近くで取得せずに格納しました（その行のアルファは保持していません）"},
    {"stream-stored-too-early", "the filter stored row {row} while row {next} and {held} others were still to come",
     "フィルタが行 {row} を格納しましたが、行 {next} とほか {held} 行がまだです"},
    {"stream-no-held-memory", "no memory to hold a row stored ahead of its turn",
     "順番より先に格納された行を保持するメモリがありません"},

    // The filter's run (job/sharpen_file.cpp).
    {"rows-no-memory", "{why}; nothing written", "{why}。何も書き出していません"},
    {"filter-broke-contract", "the filter failed: {why}; nothing written", "フィルタが失敗しました: {why}。何も書き出していません"},
    {"filter-returned-0", "the filter failed ({routine} returned 0): no working memory for an image {width} pixels wide; nothing written",
     "フィルタが失敗しました（{routine} が 0 を返しました）: 幅 {width} 画素の画像の作業メモリがありません。何も書き出していません"},
    {"module-crashed", "the filter module crashed ({code})", "フィルタモジュールがクラッシュしました（{code}）"},

    // What -v says (job/sharpen_file.cpp).
    {"said-size", "{width} x {height}", "{width} x {height}"},
    {"said-same-file", "the input itself; replaced once the new image is complete", "入力そのものです。新しい画像ができてから置き換えます"},
    // The JPEG settings chosen (job/jpeg_choice.cpp): "quality 75 and 4:2:0,
    // as the input", or each setting with where it came from.
    {"said-jpeg-quality", "quality {quality}", "画質 {quality}"},
    {"said-jpeg-progressive", "progressive", "プログレッシブ"},
    {"said-jpeg-asked", "as asked", "指定どおり"},
    {"said-jpeg-as-input", "as the input", "入力と同じ"},
    {"said-jpeg-default", "the default", "既定"},
    {"said-jpeg-setting-from", "{setting} ({from})", "{setting}（{from}）"},
    {"said-jpeg-settings", "{settings}", "{settings}"},
    {"said-jpeg-settings-from", "{settings}, {from}", "{settings}（{from}）"},
    {"said-wrote", "wrote {file}", "書き出しました: {file}"},

    // The batch (batch/batch.cpp).
    {"dir-is-file", "no such folder (it is a file)", "そのようなフォルダはありません（ファイルです）"},
    {"dir-not-made", "no such folder, and it cannot be made: {why} (-o makes one folder, in an existing one)",
     "そのようなフォルダはなく、作れません: {why}（-o が作るのは、あるフォルダの中のフォルダ一つだけです）"},
    {"folder-unreadable", "cannot read the folder: {why}", "フォルダを読めません: {why}"},
    {"folder-no-pictures", "no {formats} file in this folder", "このフォルダには {formats} のファイルがありません"},
    {"pattern-unmatched", "no file matches this name", "この名前に合うファイルはありません"},
    {"output-shared", "{output}: also the output of {other}; not written twice", "{output}: {other} の出力と同じです。二度は書き出しません"},
    {"child-not-started", "cannot start {program}: {why}", "{program} を起動できません: {why}"},
    {"child-signal", "crashed (signal {signal})", "クラッシュしました（シグナル {signal}）"},
    {"child-exception", "crashed ({code})", "クラッシュしました（{code}）"},
    {"child-exit", "exit code {code}", "終了コード {code}"},
    {"batch-skipped", "skipped (exists; --overwrite replaces it)", "スキップしました（すでにあります。--overwrite で置き換えます）"},
    {"batch-beside", "{input} -> {output}", "{input} -> {output}"},
    {"batch-failed", "{failed} of {files} files failed", "{files} ファイル中 {failed} ファイルが失敗しました"},
    {"batch-failed-one", "{failed} of {files} file failed", "{files} ファイル中 {failed} ファイルが失敗しました"},
    {"batch-done", "done: {files} files, {written} written, {skipped} skipped, {failed} failed",
     "完了: {files} ファイル、書き出し {written}、スキップ {skipped}、失敗 {failed}"},
    {"batch-done-one", "done: {files} file, {written} written, {skipped} skipped, {failed} failed",
     "完了: {files} ファイル、書き出し {written}、スキップ {skipped}、失敗 {failed}"},
    // The progress line beside its bar (job/progress_bar.cpp): the rate once
    // a file is done and a second has passed.
    {"batch-progress", "{done}/{files} files, {failed} failed", "{done}/{files} ファイル、失敗 {failed}"},
    {"batch-progress-rate", "{done}/{files} files, {failed} failed, {rate} files/s",
     "{done}/{files} ファイル、失敗 {failed}、{rate} ファイル/秒"},

    // filterhost.exe's own lines (host/).
    {"host-filter-title", "filter: {title}", "フィルタ: {title}"},
    {"host-settings-missing", "settings folder '{folder}' does not exist", "設定フォルダ '{folder}' がありません"},
    {"host-settings-not-ansi", "settings folder '{folder}' cannot be named in the system code page",
     "設定フォルダ '{folder}' の名前はシステムのコードページで表せません"},
    {"host-settings-too-long", "settings folder '{folder}' is too long (at most {limit} bytes)",
     "設定フォルダ '{folder}' の名前が長すぎます（{limit} バイトまで）"},
    {"host-no-window", "cannot create the host window", "ホストのウィンドウを作れません"},
    {"host-settings-saved", "settings saved to {file}", "設定を保存しました: {file}"},
    {"host-settings-unchanged", "cancelled; settings unchanged", "取り消しました。設定は変わりません"},
    {"host-entry-missing", "filter module '{module}' lacks entry point ordinal {ordinal} {name} (neither by ordinal nor by name)",
     "フィルタモジュール '{module}' に入口（序数 {ordinal}、{name}）がありません（序数でも名前でも見つかりません）"},
    {"host-entry-no-ordinal", "filter module '{module}' lacks entry point ordinal {ordinal} {name} (no export at that ordinal)",
     "フィルタモジュール '{module}' に入口（序数 {ordinal}、{name}）がありません（その序数のエクスポートがありません）"},
    {"host-entry-no-name", "filter module '{module}' lacks entry point ordinal {ordinal} {name} (no export of that name)",
     "フィルタモジュール '{module}' に入口（序数 {ordinal}、{name}）がありません（その名前のエクスポートがありません）"},
    {"host-entry-different",
     "filter module '{module}' lacks entry point ordinal {ordinal} {name} (the ordinal and the name lead to different routines)",
     "フィルタモジュール '{module}' に入口（序数 {ordinal}、{name}）がありません（序数と名前が別のルーチンを指しています）"},
    {"host-module-unloadable", "cannot load filter module '{module}' (error {code}: {system})",
     "フィルタモジュール '{module}' を読み込めません（エラー {code}: {system}）"},
    {"host-unhandled-exception", "unhandled exception {code} at {address}", "処理されない例外 {code}（アドレス {address}）"},
    {"host-press-key", "press any key to close", "何かキーを押すと閉じます"},
    // What a double-click without files shows (host/explorer.cpp): one
    // paragraph a line, wrapped to the console; a line starting "- " (after
    // any spaces) is an item of a list.
    {"host-explorer-help",
     "filterhost.exe sharpens {formats} pictures with the filter of LM_FOCUS.dll (シャープ).\n"
     "\n"
     "Without a command prompt:\n"
     "  - drop pictures or a folder on filterhost.exe, or on a shortcut to it;\n"
     "  - or put a shortcut to it in the \"Send to\" folder (type shell:sendto in Explorer's address bar) and choose "
     "Send to on pictures you right-click.\n"
     "Each picture is written beside itself as NAME-sharp.EXT in its own format (NAME-sharp (2).EXT and so on when "
     "that name exists): no file is ever replaced. A folder's pictures are all done, not those in its subfolders.\n"
     "\n"
     "The guide: INSTALL-en.txt / INSTALL-ja.txt beside this program; the command line: filterhost --help in a "
     "command prompt.",
     "filterhost.exe は、LM_FOCUS.dll のフィルタ（シャープ）で {formats} の画像にシャープをかけます。\n"
     "\n"
     "コマンドプロンプトを使わずに:\n"
     "- 画像やフォルダを filterhost.exe（またはそのショートカット）にドロップします。\n"
     "- または、「送る」フォルダ（エクスプローラーのアドレス欄に shell:sendto と入力します）にショートカットを置き、"
     "画像を右クリックして「送る」を選びます。\n"
     "各画像の隣に、同じ形式で NAME-sharp.EXT ができます（その名前があるときは NAME-sharp (2).EXT など）。"
     "ファイルが置き換えられることはありません。フォルダはその中の画像をすべて処理します（中のフォルダの画像は除きます）。\n"
     "\n"
     "説明書: このプログラムの隣の INSTALL-ja.txt / INSTALL-en.txt。コマンドラインの説明: コマンドプロンプトで "
     "filterhost --help と入力します。"},

    // The system layer's own reasons (os/), and the system's text for an
    // error number (os/message.h's SystemErrno, SystemWin32), or its number
    // where the system has no text for it.
    {"os-error", "{system}", "{system}"},
    {"os-error-number", "error {code}", "エラー {code}"},
    {"os-is-folder", "it is a folder", "フォルダです"},
    {"os-no-standard-input", "there is no standard input", "標準入力がありません"},
    {"os-crt-unopened", "the C runtime cannot open the file", "C ランタイムがファイルを開けません"},
    {"os-crt-temporary-unopened", "the C runtime cannot open the temporary file", "C ランタイムが一時ファイルを開けません"},
    {"os-no-temporary-name", "no unused temporary name after {tries} tries",
     "{tries} 回試しても使われていない一時ファイル名がありません"},
    {"os-in-temporary-folder", "{why} (temporary folder {folder})", "{why}（一時フォルダ {folder}）"},
    {"os-in-the-temporary-folder", "{why} (temporary folder)", "{why}（一時フォルダ）"},
    {"os-cut-short", "the operation was cut short", "操作が途中で終わりました"},

    // What --version says (job/version.cpp, imageio/library_versions.cpp).
    {"version-engine", "filter: {simd} (the engine's path on this processor)",
     "フィルタ: {simd}（このプロセッサでのエンジンの経路）"},
    {"version-module-engine", "filter: {simd} (LM_FOCUS.dll's engine on this processor; another --module chooses its own)",
     "フィルタ: {simd}（このプロセッサでの LM_FOCUS.dll のエンジン。ほかの --module はそれぞれで選びます）"},
    {"version-no-module", "filter: none: the filter module {module} cannot be found",
     "フィルタ: なし: フィルタモジュール {module} が見つかりません"},
    {"version-library", "{library} {version}", "{library} {version}"},
    {"version-library-running", "{library} {version} (running {running})", "{library} {version}（実行中は {running}）"},
    {"version-libjpeg-simd-in-use", "{library} {version} (libjpeg API {api}; SIMD code built in and in use)",
     "{library} {version}（libjpeg API {api}、SIMD コードを組み込み、使っています）"},
    {"version-libjpeg-simd-unusable", "{library} {version} (libjpeg API {api}; SIMD code built in, not usable on this CPU)",
     "{library} {version}（libjpeg API {api}、SIMD コードを組み込み済み、この CPU では使えません）"},
    {"version-libjpeg-no-simd", "{library} {version} (libjpeg API {api}; built without its SIMD code)",
     "{library} {version}（libjpeg API {api}、SIMD コードなしでビルド）"},
    {"version-libjpeg-shared", "{library} {version} (libjpeg API {api}; the system's shared library; its SIMD use is its own)",
     "{library} {version}（libjpeg API {api}、システムの共有ライブラリ。SIMD を使うかはそのライブラリ次第です）"},

    // The exit codes in the usage (job/exit_codes.h's table).
    {"usage-exit-codes", "exit codes:", "終了コード:"},
    {"exit-done", "done", "完了"},
    {"exit-usage", "bad command line", "コマンドラインの誤り"},
    {"exit-input-missing", "input missing, unreadable or a folder", "入力がない・読めない・フォルダである"},
    {"exit-input-format", "input not decodable, damaged or too large", "入力を読み取れない（壊れている・大きすぎる）"},
    {"exit-module-load", "module does not load", "モジュールを読み込めない"},
    {"exit-module-entry", "module lacks an entry point", "モジュールに入口がない"},
    {"exit-filter-failed", "filter failed (nothing written)", "フィルタの失敗（何も書き出していません）"},
    {"exit-output", "output cannot be written", "出力を書き出せない"},
    {"exit-some-failed", "some files of a batch failed (the others were written); when every file failed for the same reason, that reason's code",
     "まとめて処理したうちの一部が失敗（ほかは書き出し済み）。すべてのファイルが同じ理由で失敗したときはその理由のコード"},
    {"exit-module-crashed", "the module crashed (nothing written)", "モジュールがクラッシュした（何も書き出していません）"},
};
// clang-format on

}  // namespace

// Joins the tools' rows above with the codecs' rows into one list, so a caller finds an id such as
// "usage-no-value" and one that comes from the codecs in the same place. A new tool message needs
// just a row in kRows. Its placeholders should carry the same names in both languages, as {option}
// and {value} do in "usage-folder", though their order may differ: "batch-failed" has {failed}
// before {files} in English and after it in Japanese.
const std::vector<CatalogueRow>& Catalogue() {
    // Built by the first call and kept until the program ends. C++ makes the initialization of a
    // local static run once even when several threads arrive together: the others wait for the
    // first to finish. If building throws, for lack of memory say, the static counts as not yet
    // built and the next call tries again. The lambda is there so that the vector can be filled in
    // several steps and still be const afterwards.
    static const std::vector<CatalogueRow> rows = [] {
        // The array's bounds come from its type, so rows can be added or removed above with no
        // count to keep in step. The rows are copied in the order they are written, and the vector
        // is not const yet because the codecs' rows still have to be added.
        std::vector<CatalogueRow> all(std::begin(kRows), std::end(kRows));
        // Calling this inside the initializer means the codecs' table is asked for once, on first
        // use, and not during the program's start, where the order of initialization between
        // source files is not fixed. CodecCatalogue must not call Catalogue in turn: entering a
        // static's initializer again while it is still running is undefined behaviour.
        const std::vector<CatalogueRow>& codecs = CodecCatalogue();
        // The codecs' rows go after the tools' rows. Nothing is sorted or merged: if the same id
        // stood in both tables, both rows would be in the list with the tools' row first, so ids
        // have to be kept distinct across the two. A search may not assume alphabetical order
        // either, since kRows is grouped by subject. An empty codec table simply adds nothing.
        all.insert(all.end(), codecs.begin(), codecs.end());
        return all;
    }();
    // The caller gets a reference to the one shared list, not a copy. Since the vector is const
    // and never changes after it is built, references to its rows stay valid for as long as the
    // list lives, and several threads can read it without a lock. It is destroyed with the other
    // statics at exit, so code that runs later than that must not use it.
    return rows;
}

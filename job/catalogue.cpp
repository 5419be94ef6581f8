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
    {"usage-choice", "{option} takes {codec}, not '{value}'", "{option} には {codec} のどれかを指定します（'{value}' は使えません）"},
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

    // What a file is called when it is a standard stream.
    {"standard-input", "standard input", "標準入力"},
    {"standard-output", "standard output", "標準出力"},

    // The output of one file (job/sharpen_file.cpp).
    {"output-unknown-format", "name a {codec} file", "{codec} のファイル名にしてください"},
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

    // The filter's run (job/sharpen_file.cpp).
    {"rows-no-memory", "{codec}; nothing written", "{codec}。何も書き出していません"},
    {"filter-broke-contract", "the filter failed: {codec}; nothing written", "フィルタが失敗しました: {codec}。何も書き出していません"},
    {"filter-returned-0", "the filter failed ({routine} returned 0): no working memory for an image {width} pixels wide; nothing written",
     "フィルタが失敗しました（{routine} が 0 を返しました）: 幅 {width} 画素の画像の作業メモリがありません。何も書き出していません"},
    {"module-crashed", "the filter module crashed ({code})", "フィルタモジュールがクラッシュしました（{code}）"},

    // What -v says (job/sharpen_file.cpp).
    {"said-size", "{width} x {height}", "{width} x {height}"},
    {"said-same-file", "the input itself; replaced once the new image is complete", "入力そのものです。新しい画像ができてから置き換えます"},
    {"said-jpeg", "{codec}", "{codec}"},
    {"said-wrote", "wrote {file}", "書き出しました: {file}"},

    // The batch (batch/batch.cpp).
    {"dir-is-file", "no such folder (it is a file)", "そのようなフォルダはありません（ファイルです）"},
    {"dir-not-made", "no such folder, and it cannot be made: {why} (-o makes one folder, in an existing one)",
     "そのようなフォルダはなく、作れません: {why}（-o が作るのは、あるフォルダの中のフォルダ一つだけです）"},
    {"folder-unreadable", "cannot read the folder: {why}", "フォルダを読めません: {why}"},
    {"folder-no-pictures", "no {codec} file in this folder", "このフォルダには {codec} のファイルがありません"},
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

const std::vector<CatalogueRow>& Catalogue() {
    static const std::vector<CatalogueRow> rows = [] {
        std::vector<CatalogueRow> all(std::begin(kRows), std::end(kRows));
        const std::vector<CatalogueRow>& codecs = CodecCatalogue();
        all.insert(all.end(), codecs.begin(), codecs.end());
        return all;
    }();
    return rows;
}

/*
 * Turns the words after the program name into an Arguments record, or into a UsageError at the
 * first thing it refuses. ParseArguments makes one pass that collects options and file names, with
 * TakeValue handling the options that carry a value, and only then judges the combination and
 * picks the mode. Because of that split, options may stand in any order. The parser itself opens
 * no file: the sources and the output folder are looked at later, by RunCommand. The usage and
 * help texts are kept here as well.
 */
#include "Arguments.h"

#include "ShapeTypes.h"

namespace korvel::cli {

const char* const kUsageText =
    "使い方: korvel-convert [--type SHPT_...] [--quiet] SOURCE.shp TARGET\n"
    "        korvel-convert [--type SHPT_... | --rule RULE] [--quiet] --into FOLDER SOURCE.shp...\n"
    "        korvel-convert --list SOURCE.shp\n"
    "        korvel-convert --help | --version\n";

// The synopsis lines here repeat those of kUsageText, so a change to one belongs in both.
const char* const kHelpText =
    "korvel-convert: シェープファイルのシェープタイプを変換します。\n"
    "\n"
    "使い方: korvel-convert [--type SHPT_...] [--quiet] SOURCE.shp TARGET\n"
    "        korvel-convert [--type SHPT_... | --rule RULE] [--quiet] --into FOLDER SOURCE.shp...\n"
    "        korvel-convert --list SOURCE.shp\n"
    "\n"
    "  --type SHPT_...   書き込むタイプ（--list の一覧にあるもの）。省略すると一覧の先頭\n"
    "  --into FOLDER     各ファイルを同じ名前で FOLDER に書き込む\n"
    "  --rule RULE       --into の各ファイルの変換後のタイプを、その入力のタイプから決める:\n"
    "                      first  一覧の先頭（2次元のライン・ポイント・マルチポイント。\n"
    "                             ポリゴンとマルチパッチはラインに）\n"
    "                      2d     2次元へ（Z値・M値を除き、種類はそのまま。マルチパッチはポリゴンに）\n"
    "                      z      Z値付きへ（種類はそのまま）\n"
    "                      m      M値付きへ（種類はそのまま）\n"
    "                    既にそのタイプのファイルは変換せず、「変換不要」と表示する\n"
    "  --list            入力のタイプと変換後のタイプの一覧を1行ずつ表示する\n"
    "  --quiet, -q       実行ログと進行状況を表示しない（エラーは表示する）\n"
    "  --help, -h        この説明を表示する\n"
    "  --version         バージョンを表示する\n"
    "\n"
    "終了コード: 0 すべて正常終了 / 1 変換しなかった・失敗した・中止した / 2 引数の誤り\n";

namespace {

// The value of an option given as "--name=value" or "--name value".
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& name,
               std::optional<std::string>& value, std::optional<UsageError>& error) {
    // True means that the argument was this option, even when `error` is set, so the caller's
    // chain of calls stops there; false leaves `i`, `value` and `error` untouched for the next
    // name to be tried.
    const std::string& arg = args[i];
    std::string found;
    if (arg == name) {
        if (i + 1 >= args.size()) {
            error = UsageError{name + " の後に値がありません"};
            return true;
        }
        // Moves the caller's loop index too, so that the value is not read again as a file name.
        // It is taken as it stands, even with a leading "-".
        found = args[++i];
    } else if (arg.rfind(name + "=", 0) == 0) {
        // "--into=out" gives "out", cut after 6 + 1 characters; "--into=" gives an empty string,
        // refused below.
        found = arg.substr(name.size() + 1);
    } else {
        return false;
    }
    // Both spellings fill the same `value`, so "--type A --type=B" counts as a repeat too.
    if (value) {
        error = UsageError{name + " が2回指定されています"};
        return true;
    }
    if (found.empty()) {
        error = UsageError{name + " の値が空です"};
        return true;
    }
    value = found;
    return true;
}

} // namespace

std::variant<Arguments, UsageError> ParseArguments(const std::vector<std::string>& args) {
    Arguments result;
    std::optional<std::string> type;
    std::optional<std::string> into;
    std::optional<std::string> rule;
    bool list = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-" alone is a file name, as is everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        std::optional<UsageError> error;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--quiet" || arg == "-q") {
            result.quiet = true;
        } else if (arg == "--list") {
            list = true;
        } else if (TakeValue(args, i, "--type", type, error) || TakeValue(args, i, "--into", into, error) ||
                   TakeValue(args, i, "--rule", rule, error)) {
            if (error)
                return *error;
        } else {
            return UsageError{"不明なオプション: " + arg};
        }
    }

    // --help, then --version, win over everything else, so that they always answer.
    if (help || version) {
        result.mode = help ? Mode::Help : Mode::Version;
        return result;
    }
    // Only the name is settled here; whether the source can become that type is decided in
    // PlanJob, after the source has been inspected.
    if (type) {
        result.typeCode = ShapeTypeCode(*type);
        if (!result.typeCode)
            return UsageError{"シェープタイプの名前ではありません: " + *type};
        result.typeName = type;
    }
    if (rule) {
        result.rule = batch::RuleByKey(*rule);
        if (!result.rule)
            return UsageError{"変換のルールではありません: " + *rule + "（first, 2d, z, m のどれか）"};
        if (type)
            return UsageError{"--rule と --type は一緒には使えません"};
        // With --list this check is passed over, so that the --list block below answers with its
        // own message, which names --rule.
        if (!into && !list)
            return UsageError{"--rule は --into と一緒に使います"};
    }
    if (list) {
        if (type || into || rule)
            return UsageError{"--list は --type、--into、--rule と一緒には使えません"};
        if (positional.size() != 1)
            return UsageError{"--list には入力ファイルを1つ指定してください"};
        result.mode = Mode::List;
        result.sources = positional;
        return result;
    }
    if (into) {
        if (positional.empty())
            return UsageError{"入力ファイルが指定されていません"};
        result.mode = Mode::Batch;
        result.into = *into;
        result.sources = positional;
        return result;
    }
    // Without --into exactly two names are needed: one gets the message about missing files, three
    // get the hint to use --into.
    if (positional.size() != 2) {
        return UsageError{positional.size() < 2 ? "入力ファイルと出力ファイルを指定してください"
                                                : "ファイルが多すぎます（複数の入力には --into FOLDER を使います）"};
    }
    result.mode = Mode::Convert;
    result.sources = {positional[0]};
    result.target = positional[1];
    return result;
}

} // namespace korvel::cli

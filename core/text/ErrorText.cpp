/*
 * Turns an error code into one Japanese sentence about a file. Both overloads end in the
 * error_code one, which picks a template and puts the quoted file name in place of its "{}"; a
 * code without a template gets the system's description instead. ENOENT with "a.shp" gives
 * 「a.shp」が見つかりません。
 */
#include "text/ErrorText.h"

#include <cerrno>
#include <string>

#include "os/FileSystem.h"

namespace korvel {

namespace {

// "{}" stands for the file: 「name」, or ファイル when there is no name.
const char* Sentence(int code) {
    switch (code) {
    case ENOENT:
        return "{}が見つかりません。";
    case EACCES:
        return "{}にアクセスする権限がありません。";
    case EPERM:
        return "{}に対するこの操作は許可されていません。";
    case ENOSPC:
        return "ディスクの空き容量が足りないため、{}を書き込めません。";
#ifdef EDQUOT
    case EDQUOT:
        return "ディスク使用量の上限（クォータ）に達したため、{}を書き込めません。";
#endif
    case EFBIG:
        return "{}は扱えるファイルの大きさの上限を超えるため、書き込めません。";
    case EROFS:
        return "{}は読み取り専用のファイルシステムにあるため、書き込めません。";
    case EIO:
        return "{}の読み書き中に入出力エラーが発生しました。ディスクや接続を確認してください。";
    case EISDIR:
        return "{}はファイルではなくフォルダです。";
    // Opening a file refuses a pipe or a device this way (os::OpenRegularFile).
    case ESPIPE:
        return "{}"
               "は通常のファイルではありません（名前付きパイプやデバイスなど）。読み込めるのは通常のファイルだけです。";
    case ENOTDIR:
        return "{}のパスの途中に、フォルダではないものがあります。";
    case EMFILE:
    case ENFILE:
        return "開いているファイルが多すぎるため、{}を開けません。";
    case EXDEV:
        return "{}を別のファイルシステムへ移すことはできません。";
    case ENAMETOOLONG:
        return "{}は名前が長すぎます。";
    case EEXIST:
        return "{}は既に存在します。";
    case ENOTEMPTY:
        return "{}は空でないフォルダのため、置き換えられません。";
    case EBUSY:
    case ETXTBSY:
        return "{}はほかのプログラムが使用中です。そのプログラムでファイルを閉じてから、もう一度実行してください。";
    case ELOOP:
        return "{}のシンボリックリンクが循環しているか、多すぎます。";
    case ENOMEM:
        return "メモリが足りないため、{}を処理できません。";
    default:
        return nullptr;
    }
}

} // namespace

std::string ErrorText(const std::error_code& code, const std::string& fileName) {
    const std::string file = fileName.empty() ? "ファイル" : "「" + fileName + "」";
    // Tested before the errno lookup, so this code gets its own sentence whatever errno value it
    // maps to.
    const char* sentence = code == os::ReplacedMeanwhile()
                               ? "{}は処理の途中で、ほかのファイルやフォルダに置き換えられました。"
                               : Sentence(os::ErrnoOf(code));
    if (!sentence)
        return file + "の処理中にエラーが発生しました（" + os::SystemDescription(code) + "）。";
    std::string text = sentence;
    // Every template must hold "{}": without it find() gives npos and replace() throws
    // std::out_of_range. Only the first is replaced, so a "{}" within the file name stays.
    text.replace(text.find("{}"), 2, file);
    return text;
}

std::string ErrorText(int errnoValue, const std::string& fileName) {
    // generic_category marks the number as an errno value; under system_category Windows would
    // take it for a Win32 code.
    return ErrorText(std::error_code(errnoValue, std::generic_category()), fileName);
}

} // namespace korvel

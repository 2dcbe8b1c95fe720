#include "ErrorText.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <locale.h>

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
        return "{}はファイルではなくフォルダーです。";
    // Opening a file refuses a pipe or a device this way (RegularFile.h).
    case ESPIPE:
        return "{}は通常のファイルではありません（名前付きパイプやデバイスなど）。読み込めるのは通常のファイルだけです。";
    case ENOTDIR:
        return "{}のパスの途中に、フォルダーではないものがあります。";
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
        return "{}は空でないフォルダーのため、置き換えられません。";
    case EBUSY:
    case ETXTBSY:
        return "{}は使用中のため、置き換えられません。";
    case ELOOP:
        return "{}のシンボリックリンクが循環しているか、多すぎます。";
    case ENOMEM:
        return "メモリが足りないため、{}を処理できません。";
    default:
        return nullptr;
    }
}

// strerror() speaks the process locale, in its encoding (Shift-JIS under
// ja_JP.SJIS); the C locale's text is plain ASCII.
std::string UntranslatedDescription(int code) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c != locale_t(0))
        return strerror_l(code, c);
    return "error " + std::to_string(code);
}

} // namespace

std::string ErrorText(int errnoValue, const std::string& fileName) {
    const std::string file = fileName.empty() ? "ファイル" : "「" + fileName + "」";
    const char* sentence = Sentence(errnoValue);
    if (!sentence)
        return file + "の処理中にエラーが発生しました（" + UntranslatedDescription(errnoValue) + "）。";
    std::string text = sentence;
    text.replace(text.find("{}"), 2, file);
    return text;
}

} // namespace korvel

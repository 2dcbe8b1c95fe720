#include "text/FailureReason.h"

#include <filesystem>

#include "commit/SetRecovery.h"
#include "os/FileSystem.h"
#include "text/ErrorText.h"

namespace korvel {

std::string FailureReason(int errnoValue, const std::string& fileName) { return ErrorText(errnoValue, fileName); }

std::string FailureReason(const std::error_code& code, const std::string& fileName) {
    return ErrorText(code, fileName);
}

std::string RecoveryRefusalReason(const RecoveryRefusal& refusal, const std::string& fileName) {
    const std::string file = "「" + fileName + "」";
    const std::string journal = "「" + os::Utf8Name(os::NativePath(refusal.journal).filename()) + "」";
    switch (refusal.why) {
    case RecoveryRefusal::Why::HalfReplaced: {
        std::string missing;
        for (const auto& [name, earlier] : refusal.missing)
            missing += (missing.empty() ? "" : "、") + std::string(earlier ? "以前の" : "新しい") + "「" +
                       os::Utf8Name(os::NativePath(name).filename()) + "」";
        return file +
               "は置き換えの途中で止まっていて、元に戻すことも置き換えを終えることもできません。見つからない"
               "ファイル: " +
               missing + "。";
    }
    case RecoveryRefusal::Why::Foreign:
        // Not the earlier file, nor the new one: put there since, by the user. Kept.
        return file + "の置き換えの記録" + journal + "にないファイルが「" +
               os::Utf8Name(os::NativePath(refusal.file).filename()) +
               "」にあります。そのファイルを残すため、何も変えていません。記録を削除するまで、このファイルは使えません"
               "。";
    case RecoveryRefusal::Why::NotUnderstood:
        return file + "には、この Korvel では読み取れない置き換えの記録" + journal +
               "があります。記録を書いた Korvel で開き直すまで、このファイルは使えません。";
    case RecoveryRefusal::Why::OtherOwner:
        return file + "の置き換えの記録" + journal +
               "はほかのユーザーが作ったものなので、使いません。このファイルの持ち主が開き直すまで、このファイルは使え"
               "ま"
               "せん。";
    case RecoveryRefusal::Why::ReadOnly:
        return file + "は置き換えの途中で止まっていて、一部だけが置き換わった状態です。このフォルダに書き込める"
                      "ユーザーで一度開くと、元に戻ります。";
    case RecoveryRefusal::Why::CommitRunning:
        return "ほかの Korvel の変換が" + file + "を置き換えている途中です。終わってからもう一度開いてください。";
    case RecoveryRefusal::Why::PlaybackFailed:
        return ErrorText(refusal.error, refusal.file) + "置き換えの途中で止まった" + file +
               "を元に戻せないため、このファイルは使えません。";
    }
    return {};
}

namespace {
const std::string kTypeRefusalStart = "入力ファイルのタイプ ";
}

std::string TypeRefusalReason(const std::string& sourceType, const std::string& targetType) {
    return kTypeRefusalStart + sourceType + " を " + targetType + " に変換することはできません";
}

bool IsTypeRefusalReason(const std::string& line) { return line.rfind(kTypeRefusalStart, 0) == 0; }

std::string MissingTargetFolderReason(const std::string& folder) {
    return "出力フォルダ「" + folder + "」がありません。";
}

std::string NamelessTargetReason(const std::string& targetBase) {
    if (targetBase.empty())
        return "出力ファイルの名前が指定されていません。";
    return "「" + targetBase + "」はフォルダの名前です。出力ファイルの名前まで指定してください。";
}

std::string ShapeSizeLimitReason(const std::string& fileName) {
    return "シェープファイルは 4 GB を超えられないため、「" + fileName + "」をこれ以上書き込めません。";
}

bool IsShapeSizeLimitMessage(const std::string& message) {
    // shapelib 1.5 says "File size cannot reach"; 1.6 "The maximum file size ... has been reached".
    return message.find("File size cannot reach") != std::string::npos ||
           message.find("maximum file size") != std::string::npos;
}

} // namespace korvel

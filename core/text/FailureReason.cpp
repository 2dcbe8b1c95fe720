/*
 * Builds the Japanese lines that explain why a file operation or a conversion was refused or
 * failed, and recognises two refusals by their text: its own for types and shapelib's for size.
 */
#include "text/FailureReason.h"

#include "text/ErrorText.h"

namespace korvel {

std::string FailureReason(int errnoValue, const std::string& fileName) { return ErrorText(errnoValue, fileName); }

std::string FailureReason(const std::error_code& code, const std::string& fileName) {
    return ErrorText(code, fileName);
}

namespace {
// Shared by TypeRefusalReason and IsTypeRefusalReason, so that a change of wording keeps the two
// matched.
const std::string kTypeRefusalStart = "入力ファイルのタイプ ";
}

std::string TypeRefusalReason(const std::string& sourceType, const std::string& targetType) {
    return kTypeRefusalStart + sourceType + " を " + targetType + " に変換することはできません";
}

// With position 0, rfind can match only at the start of the line and does not scan the rest.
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

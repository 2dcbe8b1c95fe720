#include "text/FailureReason.h"

#include <filesystem>

#include "os/FileSystem.h"
#include "text/ErrorText.h"

namespace korvel {

std::string FailureReason(int errnoValue, const std::string& fileName) { return ErrorText(errnoValue, fileName); }

std::string FailureReason(const std::error_code& code, const std::string& fileName) {
    return ErrorText(code, fileName);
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

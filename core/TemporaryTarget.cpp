#include "TemporaryTarget.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "BaseName.h"

namespace korvel {

namespace {

std::string RandomSuffix() {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string suffix;
    std::uint64_t value = generator();
    for (int i = 0; i < 12; ++i, value >>= 4)
        suffix += digits[value & 0xF];
    return suffix;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

} // namespace

TemporaryTarget::TemporaryTarget(const std::string& targetBase)
    : finalLayer_(ShapelibLayerName(targetBase)), finalAttributes_(AttributeFileName(targetBase)) {
    // No "." in the suffix: shapelib would take it for an extension and cut it off.
    do {
        tempLayer_ = finalLayer_ + "~korvel-" + RandomSuffix();
    } while (Exists(tempLayer_ + ".shp") || Exists(tempLayer_ + ".shx") ||
             Exists(tempLayer_ + ".dbf"));
}

TemporaryTarget::~TemporaryTarget() {
    if (committed_)
        return;
    for (const char* extension : {".shp", ".shx", ".dbf"})
        std::remove((tempLayer_ + extension).c_str());
}

void TemporaryTarget::commit() {
    // The attribute file first and the geometry file last: a reader that opens the
    // layer while it is being replaced finds the new .shp only once all is in place.
    const std::pair<std::string, std::string> moves[] = {
        {attributeFile(), finalAttributes_},
        {tempLayer_ + ".shx", finalIndexFile()},
        {tempLayer_ + ".shp", finalShapeFile()},
    };
    for (const auto& [from, to] : moves) {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (ec)
            throw std::system_error(ec, to);
    }
    committed_ = true;
}

} // namespace korvel

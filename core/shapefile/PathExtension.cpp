#include "shapefile/PathExtension.h"

#include <cwchar>

#include "shapefile/SetExtensions.h"

namespace korvel {

namespace {

bool IsSeparator(char c, PathStyle style) {
    if (c == '/')
        return true;
    return style == PathStyle::Windows && (c == '\\' || c == ':');
}

// Length in bytes of the character that starts at path[i] in the current locale.
// Bytes that do not start a valid character count as one byte each.
std::size_t CharLength(const std::string& path, std::size_t i) {
    std::mbstate_t state{};
    const std::size_t n = std::mbrlen(path.data() + i, path.size() - i, &state);
    if (n == 0 || n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
        return 1;
    return n;
}

} // namespace

std::size_t ExtensionOffset(const std::string& path, PathStyle style) {
    // Walk forward a character at a time: only a walk from the start knows
    // which bytes are trail bytes.
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < path.size();) {
        const std::size_t n = CharLength(path, i);
        if (n == 1) {
            if (path[i] == '.')
                dot = i;
            else if (IsSeparator(path[i], style))
                dot = std::string::npos;
        }
        i += n;
    }
    return dot;
}

std::string SetBaseName(const std::string& name, PathStyle style) {
    const std::size_t dot = ExtensionOffset(name, style);
    if (dot == std::string::npos || name.size() - dot != 4)
        return name;
    const std::string extension = LowerCaseExtension(name.substr(dot));
    for (const std::string& known : kSetExtensions)
        if (extension == known)
            return name.substr(0, dot);
    return name;
}

std::string ChosenBaseName(const std::string& path, PathStyle style) {
    const std::string base = SetBaseName(path, style);
    return SetBaseName(base, style) == base ? base : path;
}

} // namespace korvel

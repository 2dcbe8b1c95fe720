#pragma once

#include <string>

#include "os/FileSystem.h"

namespace korvel {

// Which characters end a directory part of a path. "/" always does;
// "\" and ":" do on Windows.
enum class PathStyle { Posix, Windows };

inline constexpr PathStyle NativePathStyle = os::kWindowsPaths ? PathStyle::Windows : PathStyle::Posix;

// The rule by which a path the user picked becomes a base name. (The files of a
// set are then named from that base name by shapelib's rule: ShapeSet.)
//
// The extension of a path starts at the last "." that follows every separator.
// The search steps over multibyte characters of the process's LC_CTYPE locale,
// so the trail byte of a double-byte character (0x5C in Shift-JIS "表") never
// counts as ".", "/", "\" or ":".

// The path with its extension cut off; unchanged when it has none.
std::string RemoveExtension(const std::string& path, PathStyle style = NativePathStyle);

// Byte offset of the extension's ".", or std::string::npos.
std::size_t ExtensionOffset(const std::string& path, PathStyle style = NativePathStyle);

} // namespace korvel

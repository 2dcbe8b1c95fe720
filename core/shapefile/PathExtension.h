#pragma once

#include <string>

#include "os/FileSystem.h"

namespace korvel {

// Which characters end a directory part of a path. "/" always does;
// "\" and ":" do on Windows.
enum class PathStyle { Posix, Windows };

inline constexpr PathStyle NativePathStyle = os::kWindowsPaths ? PathStyle::Windows : PathStyle::Posix;

// The rule by which a name the user gave becomes the base name of a set: the name
// less one set extension (".shp", ".shx" or ".dbf", in any letter case) where it
// ends in one; nothing else is ever cut, so "roads.v2.shp" is the set "roads.v2"
// and "roads.v2" names it too. Every file of the set is then the base name plus its
// extension (ShapeSet).
//
// The extension of a path starts at the last "." that follows every separator.
// The search steps over multibyte characters of the process's LC_CTYPE locale,
// so the trail byte of a double-byte character (0x5C in Shift-JIS "表") never
// counts as ".", "/", "\" or ":".

// The set's base name: `name` less one set extension; unchanged when it ends in none.
std::string SetBaseName(const std::string& name, PathStyle style = NativePathStyle);

// The base name to hand on for a file the user chose (a name box, a batch row),
// such that SetBaseName, applied once more by whoever opens the set, still names
// the chosen set: the chosen name less its set extension, or the chosen name itself
// where that would end in a set extension again ("x.shp.shp" stays whole, where
// "x.shp" would be read as the set "x").
std::string ChosenBaseName(const std::string& path, PathStyle style = NativePathStyle);

// Byte offset of the extension's ".", or std::string::npos.
std::size_t ExtensionOffset(const std::string& path, PathStyle style = NativePathStyle);

} // namespace korvel

#pragma once

// How one fuzz input describes a source shape set. Shared by the fuzz target and
// by the program that writes the seed corpus, so both agree byte for byte.
//
//   byte 0      target choice: below 0x80 the conversion uses the code that the
//               inspection settled; otherwise kTargetChoices[byte & 0x0f]
//   byte 1      layout flags (kNoIndex, ...)
//   byte 2..    .shp bytes, kPartSeparator, .shx bytes, kPartSeparator, .dbf bytes
//
// A missing separator leaves the later parts empty; everything after the second
// separator belongs to the .dbf part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvel::fuzz {

inline constexpr std::string_view kPartSeparator = "KVPART";

// Every named code, two unnamed ones and code 0 (what a run without inspection uses).
inline constexpr std::array<std::int32_t, 16> kTargetChoices{0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28, 31, 2, -1};

enum LayoutFlag : std::uint8_t {
    kNoIndex = 1 << 0,           // no .shx on disk
    kNoAttributes = 1 << 1,      // no .dbf on disk
    kUpperAttributes = 1 << 2,   // attribute file named ".DBF"
    kUpperShapes = 1 << 3,       // ".SHP" and ".SHX"
    kBaseWithExtension = 1 << 4, // source named "src.shp" rather than "src"
    kTargetIsSource = 1 << 5,    // target base name equal to the source's
    kSidecars = 1 << 6,          // .prj and .cpg beside the source
    kCancel = 1 << 7,            // the progress display cancels at its first report
};

struct FuzzInput {
    bool targetFromInspection = true;
    std::int32_t target = 0;
    std::uint8_t flags = 0;
    std::string shp;
    std::string shx;
    std::string dbf;
};

inline FuzzInput ParseFuzzInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in;
    if (size < 2)
        return in;
    in.targetFromInspection = data[0] < 0x80;
    in.target = kTargetChoices[data[0] & 0x0f];
    in.flags = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string* parts[] = {&in.shp, &in.shx};
    for (std::string* part : parts) {
        const std::size_t cut = rest.find(kPartSeparator);
        if (cut == std::string_view::npos) {
            part->assign(rest);
            return in;
        }
        part->assign(rest.substr(0, cut));
        rest.remove_prefix(cut + kPartSeparator.size());
    }
    in.dbf.assign(rest);
    return in;
}

// The inverse of ParseFuzzInput for inputs whose target comes from the inspection
// (choice < 0) or from kTargetChoices[choice].
inline std::string FormatFuzzInput(int choice, std::uint8_t flags, const std::string& shp, const std::string& shx,
                                   const std::string& dbf) {
    std::string out;
    out += static_cast<char>(choice < 0 ? 0x00 : 0x80 | (choice & 0x0f));
    out += static_cast<char>(flags);
    out += shp;
    out += kPartSeparator;
    out += shx;
    out += kPartSeparator;
    out += dbf;
    return out;
}

} // namespace korvel::fuzz

/*
 * Runs a conversion for a test and returns its log as lines. The target type is a global that the
 * conversion shares, so it is set through a guard for the length of one call.
 */
#include "Conversion.h"

#include <utility>

#include "ConvertShapeFile.h"
#include "MemoryControls.h"
#include "ShapeTypes.h"

namespace korvel::test {

std::string Join(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string ExpandPaths(std::string line, const std::string& src, const std::string& out) {
    for (const auto& [key, value] : {std::pair<std::string, const std::string&>{"{src}", src},
                                     std::pair<std::string, const std::string&>{"{out}", out}}) {
        // Repeats until no key is left: with out as /t/a, "{out}.shp {out}.dbf" becomes "/t/a.shp
        // /t/a.dbf".
        for (std::size_t at; (at = line.find(key)) != std::string::npos;)
            line.replace(at, key.size(), value);
    }
    return line;
}

// The old value is saved in the initialiser, before the body overwrites it.
TargetShapeTypeGuard::TargetShapeTypeGuard(std::int32_t code) : saved_(TargetShapeType) { TargetShapeType = code; }

TargetShapeTypeGuard::~TargetShapeTypeGuard() { TargetShapeType = saved_; }

Lines ConvertAs(std::int32_t code, const std::string& source, const std::string& target, ConversionProgress* progress) {
    // Needs its name: an unnamed guard would restore the type before the conversion starts. It
    // also restores it when the conversion throws.
    const TargetShapeTypeGuard type(code);
    MemoryRunLog log;
    ConvertShapeFile(source, target, log, progress);
    return log.lines;
}

} // namespace korvel::test

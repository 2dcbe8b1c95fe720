#include "IndexCheck.h"

#include <cstdint>
#include <fstream>

#include "BaseName.h"

namespace korvel {

bool IndexClaimFitsFile(const std::string& baseName) {
    const std::string layer = ShapelibLayerName(baseName);
    // The same names, in the same order, as shapelib tries.
    for (const char* extension : {".shx", ".SHX"}) {
        std::ifstream index(layer + extension, std::ios::binary | std::ios::ate);
        if (!index)
            continue;
        const std::streamoff size = index.tellg();
        unsigned char length[4];
        index.seekg(24);
        if (size < 100 || !index.read(reinterpret_cast<char*>(length), 4))
            return false;
        // File length in 16-bit words, big-endian, as every shapefile header has it.
        const std::uint64_t words = (std::uint64_t{length[0]} << 24) | (std::uint64_t{length[1]} << 16) |
                                    (std::uint64_t{length[2]} << 8) | std::uint64_t{length[3]};
        return words * 2 <= static_cast<std::uint64_t>(size);
    }
    return true;
}

} // namespace korvel

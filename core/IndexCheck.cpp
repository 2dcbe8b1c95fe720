#include "IndexCheck.h"

#include <cstdint>
#include <fstream>

namespace korvel {

bool IndexClaimFitsFile(const std::string& indexFile) {
    std::ifstream index(indexFile, std::ios::binary | std::ios::ate);
    if (!index)
        return true;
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

} // namespace korvel

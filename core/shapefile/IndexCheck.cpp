#include "shapefile/IndexCheck.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "os/FileSystem.h"

namespace korvel {

bool IndexClaimFitsFile(const std::string& indexFile) {
    std::uint64_t size = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> index(os::OpenRegularFile(indexFile, "rb", &size),
                                                                &std::fclose);
    // A file that cannot be opened (or is no regular file) is shapelib's to refuse.
    if (!index)
        return true;
    unsigned char length[4];
    if (size < 100 || std::fseek(index.get(), 24, SEEK_SET) != 0 || std::fread(length, 1, 4, index.get()) != 4)
        return false;
    // File length in 16-bit words, big-endian, as every shapefile header has it.
    const std::uint64_t words = (std::uint64_t{length[0]} << 24) | (std::uint64_t{length[1]} << 16) |
                                (std::uint64_t{length[2]} << 8) | std::uint64_t{length[3]};
    return words * 2 <= static_cast<std::uint64_t>(size);
}

} // namespace korvel

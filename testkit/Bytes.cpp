/*
 * Reads and writes files whole, reporting failure by exception. The patching and integer helpers
 * go through the same two functions, so a patch rewrites the entire file.
 */
#include "Bytes.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "os/FileSystem.h"

namespace korvel::test {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(os::NativePath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(os::NativePath(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::int32_t ReadInt32LE(const std::string& path, std::size_t offset) {
    const std::string bytes = ReadBytes(path);
    if (bytes.size() < offset + 4)
        throw std::runtime_error("short file " + path);
    // Goes from the highest byte down: E8 03 00 00 gives 0, 0, 3, then 3 * 256 + 232 = 1000. The
    // cast to unsigned char keeps a byte such as E8 from being sign-extended over the others.
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
    return static_cast<std::int32_t>(v);
}

void PatchBytes(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::string content = ReadBytes(path);
    // A patch past the end fills the gap with zero bytes: 4 bytes at offset 12 of a 10-byte file
    // make it 16 long.
    if (content.size() < offset + bytes.size())
        content.resize(offset + bytes.size());
    content.replace(offset, bytes.size(), bytes);
    WriteBytes(path, content);
}

// Highest byte first: 9994 (0x270A) becomes 00 00 27 0A.
std::string BigEndian32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

} // namespace korvel::test

#pragma once

// Whole files as bytes, and the integers in their headers.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel::test {

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
// `size` bytes that do not repeat with any short period.
std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed = 1);

// The little-endian 32-bit integer at `offset` of a file, and writing one.
std::int32_t ReadInt32LE(const std::string& path, std::size_t offset);
void PatchBytes(const std::string& path, std::size_t offset, const std::string& bytes);
std::string BigEndian32(std::int32_t value);

} // namespace korvel::test

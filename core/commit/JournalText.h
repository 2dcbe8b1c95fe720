#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The words of the texts a commit leaves beside a set (Journal.h, GroupRecord.h),
// read back by whoever plays them back: file names in hexadecimal, numbers in
// decimal, fields apart by one space.
namespace korvel::journal_text {

// A file name may hold any byte but "/" and NUL, line breaks included: it is kept
// as hexadecimal digits.
std::string ToHex(const std::string& bytes);
// The bytes of whole pairs of digits; nothing when a character is no digit.
std::optional<std::string> FromHex(const std::string& text);

// No byte that would make the name lead elsewhere than to a file of the folder:
// a folder separator of this system, or NUL, which ends a name for the system.
bool PlainBytes(const std::string& name);
// The same, and a name of a file: not empty, nor "." or "..".
bool PlainName(const std::string& name);

bool StartsWith(const std::string& text, const std::string& start);
// The fields of a line, apart by single spaces.
std::vector<std::string> Split(const std::string& line);

// A number as Korvel writes it: decimal, without leading zeros, at most 2^64 - 1;
// with `partial`, the beginning of one.
std::optional<std::uint64_t> Number(const std::string& text, bool partial);

} // namespace korvel::journal_text

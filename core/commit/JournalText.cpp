/*
 * Turns bytes into hexadecimal and back, cuts lines into fields and reads decimal numbers, with no
 * state between calls. FromHex and Number answer malformed text with an empty optional, which
 * callers must test first.
 */
#include "commit/JournalText.h"

#include "os/FileSystem.h"

namespace korvel::journal_text {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Lowercase only, as ToHex writes them: "4A" is refused.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, or a byte above 0x7F could index digits with a negative number.
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 0xF];
    }
    return text;
}

std::optional<std::string> FromHex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (HexValue(text[i]) < 0)
            return std::nullopt;
    // An odd last digit is checked above but dropped here: "4a6" gives the single byte 0x4a.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
    return bytes;
}

bool PlainBytes(const std::string& name) {
    return name.find('\0') == std::string::npos && os::FileNameStart(name) == 0;
}

bool PlainName(const std::string& name) { return !name.empty() && name != "." && name != ".." && PlainBytes(name); }

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    // Empty fields are kept: "a  b" gives "a", "", "b", and an empty line one empty field.
    for (;;) {
        const std::size_t space = line.find(' ', start);
        tokens.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos)
            return tokens;
        start = space + 1;
    }
}

std::optional<std::uint64_t> Number(const std::string& text, bool partial) {
    if (text.empty())
        return partial ? std::optional<std::uint64_t>(0) : std::nullopt;
    if (text.size() > 1 && text[0] == '0')
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, which would wrap: after 1844674407370955161 a 5 still fits, a
        // 6 does not.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace korvel::journal_text

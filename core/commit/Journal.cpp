#include "commit/Journal.h"

#include <sstream>

namespace korvel {

namespace {

const char* const kFirstLine = "korvel journal 1";
const char* const kLastLine = "end";

const char* ActionWord(Journal::Action action) {
    switch (action) {
    case Journal::Action::Create:
        return "create";
    case Journal::Action::Replace:
        return "replace";
    case Journal::Action::Remove:
        return "remove";
    }
    return "";
}

std::optional<Journal::Action> ActionOf(const std::string& word) {
    for (auto action : {Journal::Action::Create, Journal::Action::Replace, Journal::Action::Remove})
        if (word == ActionWord(action))
            return action;
    return std::nullopt;
}

// A file name may hold any byte but "/" and NUL, line breaks included: it is kept
// as hexadecimal digits.
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 0xF];
    }
    return text;
}

std::optional<std::string> FromHex(const std::string& text) {
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// Extensions are ours ("." and a few letters); anything else is no journal of ours.
bool PlainExtension(const std::string& extension) {
    if (extension.size() < 2 || extension.size() > 8 || extension[0] != '.')
        return false;
    for (std::size_t i = 1; i < extension.size(); ++i)
        if (!(extension[i] >= 'a' && extension[i] <= 'z'))
            return false;
    return true;
}

} // namespace

std::string Journal::encode() const {
    std::string text = std::string(kFirstLine) + "\nname " + ToHex(name) + "\n";
    for (const Entry& entry : entries)
        text += std::string(ActionWord(entry.action)) + " " + entry.extension + "\n";
    return text + kLastLine + "\n";
}

std::optional<Journal> Journal::Decode(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kFirstLine)
        return std::nullopt;
    Journal journal;
    if (!std::getline(lines, line) || line.rfind("name ", 0) != 0)
        return std::nullopt;
    auto name = FromHex(line.substr(5));
    if (!name || name->empty())
        return std::nullopt;
    journal.name = *name;
    while (std::getline(lines, line)) {
        if (line == kLastLine)
            return lines.peek() == std::char_traits<char>::eof() ? std::optional(journal) : std::nullopt;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            return std::nullopt;
        const auto action = ActionOf(line.substr(0, space));
        const std::string extension = line.substr(space + 1);
        if (!action || !PlainExtension(extension))
            return std::nullopt;
        journal.entries.push_back({extension, *action});
    }
    return std::nullopt; // cut short before its last line
}

} // namespace korvel

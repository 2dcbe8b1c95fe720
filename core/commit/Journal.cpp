/*
 * Turns a commit's journal into lines of text and back, and tells a text broken off in writing
 * from one that is not understood. The text holds a version line, a name line, one line per entry
 * and a closing line. Encoding, decoding and the cut-short test share the same words and line
 * constants, so a change to the format has to reach all three.
 */
#include "commit/Journal.h"

#include <sstream>

#include "shapefile/SetExtensions.h"

namespace korvel {

namespace {

const char* const kFirstLine = "korvel journal 1";
const char* const kLastLine = "end";

// These words are the stored format: encode writes them, and ActionOf and EntryLine match against
// them. Changing one makes journals already on disk unreadable.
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
    // The unsigned type matters: a byte such as 0xE3 could be negative as a plain char and index
    // outside `digits`. A letter "a" and a line break become "610a".
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 0xF];
    }
    return text;
}

// Accepts just what ToHex writes: an odd number of digits or an upper-case digit gives nothing. An
// empty text gives an empty string, which callers refuse as a name.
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

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Whether `line` is an entry line (an action and an extension of a set), or with
// `partial`, the beginning of one.
bool EntryLine(const std::string& line, bool partial) {
    for (const Journal::Action action : {Journal::Action::Create, Journal::Action::Replace, Journal::Action::Remove})
        for (const auto* table : {&kSetExtensions, &kSidecarExtensions, &kSpatialIndexExtensions})
            for (const std::string& extension : *table) {
                const std::string whole = std::string(ActionWord(action)) + " " + extension;
                // With `partial`, "rep" fits because a whole entry line starts with it, and so
                // does an empty line.
                if (partial ? StartsWith(whole, line) : line == whole)
                    return true;
            }
    return false;
}

bool NameLine(const std::string& line, bool partial) {
    if (partial && StartsWith("name ", line))
        return true;
    if (!StartsWith(line, "name "))
        return false;
    // Digits start at position 5, after "name ". Their number may be odd here, since the cut can
    // fall between the two digits of a byte.
    if (partial)
        return line.find_first_not_of("0123456789abcdef", 5) == std::string::npos;
    const auto name = FromHex(line.substr(5));
    return name && !name->empty();
}

} // namespace

// A set named "ab" with a replaced .dbf gives the lines "korvel journal 1", "name 6162", "replace
// .dbf" and "end".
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
        // Text after the closing line makes the whole journal refused, even though its entries
        // were read.
        if (line == kLastLine)
            return lines.peek() == std::char_traits<char>::eof() ? std::optional(journal) : std::nullopt;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos)
            return std::nullopt;
        const auto action = ActionOf(line.substr(0, space));
        const std::string extension = line.substr(space + 1);
        // One unknown action or extension refuses everything: playing back a part of the entries
        // could leave a set of mixed files.
        if (!action || !IsSetExtension(extension))
            return std::nullopt;
        journal.entries.push_back({extension, *action});
    }
    return std::nullopt; // cut short before its last line
}

bool Journal::IsCutShort(const std::string& text) {
    // Every whole line fits its place; the unfinished last one (maybe empty) is
    // the beginning of a line that would.
    std::size_t start = 0;
    // `place` is the line's number: 0 is the version line, 1 the name, and later ones are entries
    // or the closing line. An empty text is cut short, as is one that breaks off in "rep" after
    // the name line.
    for (int place = 0;; ++place) {
        const std::size_t end = text.find('\n', start);
        const bool partial = end == std::string::npos;
        const std::string line = text.substr(start, partial ? std::string::npos : end - start);
        bool fits = false;
        if (place == 0)
            fits = partial ? StartsWith(kFirstLine, line) : line == kFirstLine;
        else if (place == 1)
            fits = NameLine(line, partial);
        else if (!partial && line == kLastLine)
            return false; // whole, so not cut short
        else
            fits = EntryLine(line, partial) || (partial && StartsWith(kLastLine, line));
        if (!fits)
            return false;
        if (partial)
            return true;
        // May equal the text's length after a final line break. The next turn then reads an empty
        // partial line, which fits at any place, and answers true.
        start = end + 1;
    }
}

} // namespace korvel

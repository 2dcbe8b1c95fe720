/*
 * Writes a group's record as lines of text and reads it back, telling a whole record from one that
 * stops early and from other text. Decode and IsCutShort both rest on Read, which goes through the
 * text line by line. Whatever follows the last newline, even nothing, counts as an unfinished
 * line, so only a text ending in a finished last line is whole.
 */
#include "commit/GroupRecord.h"

#include <chrono>
#include <random>

#include "commit/JournalText.h"

namespace korvel {

namespace {

using namespace journal_text;

const char* const kFirstLine = "korvel group 1";
const char* const kTokenWord = "token ";
const char* const kSetWord = "set ";
const char* const kLastLine = "end";

// A set's name as a journal allows it: a plain file name of the folder; with
// `partial`, the beginning of one.
bool PlainSetName(const std::string& name, bool partial) { return partial ? PlainBytes(name) : PlainName(name); }

enum class Reading { Whole, CutShort, NotUnderstood };

// Fills `record` only for a whole text; it may be null when just the verdict matters. An empty
// text is CutShort, since it begins the first line.
Reading Read(const std::string& text, GroupRecord* record) {
    GroupRecord read;
    std::size_t start = 0;
    for (int place = 0;; ++place) {
        const std::size_t end = text.find('\n', start);
        const bool partial = end == std::string::npos;
        const std::string line = text.substr(start, partial ? std::string::npos : end - start);
        if (place == 0) {
            if (partial)
                return StartsWith(kFirstLine, line) ? Reading::CutShort : Reading::NotUnderstood;
            if (line != kFirstLine)
                return Reading::NotUnderstood;
        } else if (place == 1) {
            // Catches "tok" or a bare "token " before Number would be given no digits.
            if (partial && StartsWith(kTokenWord, line))
                return Reading::CutShort;
            if (!StartsWith(line, kTokenWord))
                return Reading::NotUnderstood;
            const auto token = Number(line.substr(std::string(kTokenWord).size()), partial);
            if (!token)
                return Reading::NotUnderstood;
            if (partial)
                return Reading::CutShort;
            read.token = *token;
        } else if (!partial && line == kLastLine && !read.sets.empty()) {
            if (end + 1 != text.size())
                return Reading::NotUnderstood;
            if (record)
                *record = read;
            // Reached only after at least one set, with nothing behind "end\n".
            return Reading::Whole;
        } else if (partial && ((!read.sets.empty() && StartsWith(kLastLine, line)) || StartsWith(kSetWord, line))) {
            return Reading::CutShort;
        } else if (StartsWith(line, kSetWord)) {
            const std::string digits = line.substr(std::string(kSetWord).size());
            const auto name = FromHex(digits);
            // An odd digit count is refused only in a finished line: an unfinished one may stop
            // inside a byte.
            if (!name || (!partial && digits.size() % 2 != 0) || !PlainSetName(*name, partial))
                return Reading::NotUnderstood;
            if (partial)
                return Reading::CutShort;
            // Compared only once the line is finished, as a cut name may equal an earlier one and
            // still go on differently.
            for (const std::string& earlier : read.sets)
                if (earlier == *name)
                    return Reading::NotUnderstood;
            read.sets.push_back(*name);
        } else {
            return Reading::NotUnderstood;
        }
        // Every unfinished line has returned by now, so `end` is a real position.
        start = end + 1;
    }
}

} // namespace

// Needs at least one set, or Read refuses the result.
std::string GroupRecord::encode() const {
    std::string text = std::string(kFirstLine) + "\n" + kTokenWord + std::to_string(token) + "\n";
    for (const std::string& set : sets)
        text += kSetWord + ToHex(set) + "\n";
    return text + kLastLine + "\n";
}

std::optional<GroupRecord> GroupRecord::Decode(const std::string& text) {
    GroupRecord record;
    if (Read(text, &record) != Reading::Whole)
        return std::nullopt;
    return record;
}

bool GroupRecord::IsCutShort(const std::string& text) { return Read(text, nullptr) == Reading::CutShort; }

std::uint64_t GroupRecord::NewToken() {
    std::random_device device;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    std::uint64_t token = (std::uint64_t(device()) << 32) ^ device();
    // The clock still varies the token where random_device repeats its sequence.
    token ^= std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return token;
}

} // namespace korvel

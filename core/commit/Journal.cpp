#include "commit/Journal.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "commit/JournalText.h"
#include "shapefile/SetExtensions.h"

namespace korvel {

namespace {

using namespace journal_text;

// The first line names the version: 1 names the files, 2 records them too, 3
// also names the group the commit is part of.
const char* const kNamesOnly = "korvel journal 1";
const char* const kRecorded = "korvel journal 2";
const char* const kGrouped = "korvel journal 3";
const char* const kGroupWord = "group ";
const char* const kLastLine = "end";
const char* const kEarlierWord = "was";
const char* const kNewWord = "new";
// Where a number stands in an entry line's pattern.
const char* const kNumber = "#";

constexpr Journal::Action kActions[] = {Journal::Action::Create, Journal::Action::Replace, Journal::Action::Remove};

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

bool In(const std::vector<std::string>& table, const std::string& extension) {
    return std::find(table.begin(), table.end(), extension) != table.end();
}

// Whether `extension` is one of a set's, spelled in another letter case than the
// lower-case one Korvel writes (".SHP", ".Prj").
bool OtherCase(const std::string& extension) {
    const std::string lower = LowerCaseExtension(extension);
    return extension != lower && IsSetExtension(lower);
}

// The actions Korvel takes for an extension: it writes a set's own files and the
// sidecars it copies, and removes a sidecar the new set lacks, every spatial
// index and, since its journals record the files (`recorded`), every earlier file
// in another letter case. Korvel 0.2 never wrote such a line: in a journal of
// names only it is not understood.
bool Taken(Journal::Action action, const std::string& extension, bool recorded) {
    if (action == Journal::Action::Remove)
        return In(kSidecarExtensions, extension) || In(kSpatialIndexExtensions, extension) ||
               (recorded && OtherCase(extension));
    return In(kSetExtensions, extension) || In(kSidecarExtensions, extension);
}

// The pattern of an entry line: words, and kNumber where a number stands.
std::vector<std::string> Pattern(Journal::Action action, const std::string& extension, bool recorded) {
    std::vector<std::string> pattern{ActionWord(action), extension};
    if (!recorded)
        return pattern;
    const Journal::Entry entry{extension, action};
    for (const char* word : {kEarlierWord, kNewWord}) {
        if (word == kEarlierWord ? !entry.keepsEarlier() : !entry.bringsNew())
            continue;
        pattern.push_back(word);
        pattern.insert(pattern.end(), 4, kNumber);
    }
    return pattern;
}

std::string RecordText(const os::FileRecord& record) {
    return std::to_string(record.identity.volume) + " " + std::to_string(record.identity.index) + " " +
           std::to_string(record.size) + " " + std::to_string(record.modified);
}

// What has been read of the entries so far, to tell which line may come next.
struct Entries {
    bool recorded = false;
    std::set<std::string> extensions;
    bool removing = false; // a removal came: only removals follow
    std::vector<Journal::Entry> read;

    bool mayCome(Journal::Action action, const std::string& extension) const {
        return Taken(action, extension, recorded) && extensions.count(extension) == 0 &&
               (action == Journal::Action::Remove || !removing);
    }

    // The entry of a whole line, or nothing when the line is not one that may come here.
    std::optional<Journal::Entry> entry(const std::string& line) const {
        const std::vector<std::string> tokens = Split(line);
        if (tokens.size() < 2)
            return std::nullopt;
        for (const Journal::Action action : kActions) {
            if (tokens[0] != ActionWord(action) || !mayCome(action, tokens[1]))
                continue;
            const std::vector<std::string> pattern = Pattern(action, tokens[1], recorded);
            if (pattern.size() != tokens.size())
                return std::nullopt;
            Journal::Entry entry{tokens[1], action, {}, {}};
            for (std::size_t i = 2; i < tokens.size(); i += 5) {
                if (tokens[i] != pattern[i])
                    return std::nullopt;
                std::uint64_t numbers[4];
                for (std::size_t n = 0; n < 4; ++n) {
                    const auto number = Number(tokens[i + 1 + n], false);
                    if (!number)
                        return std::nullopt;
                    numbers[n] = *number;
                }
                const os::FileRecord record{{numbers[0], numbers[1]}, numbers[2], numbers[3]};
                (tokens[i] == kEarlierWord ? entry.earlier : entry.fresh) = record;
            }
            return entry;
        }
        return std::nullopt;
    }

    // Whether the unfinished `line` is the beginning of one that may come here.
    bool begins(const std::string& line) const {
        if (!read.empty() && StartsWith(kLastLine, line))
            return true;
        const std::vector<std::string> tokens = Split(line);
        std::vector<std::string> extensions;
        for (const auto* table : {&kSetExtensions, &kSidecarExtensions, &kSpatialIndexExtensions})
            for (const std::string& known : *table) {
                extensions.push_back(known);
                // The same in the letter case of the line (".SH" of ".SHP").
                if (tokens.size() < 2)
                    continue;
                const std::string lower = LowerCaseExtension(tokens[1]);
                if (tokens[1] != lower && (tokens.size() == 2 ? StartsWith(known, lower) : known == lower))
                    extensions.push_back(tokens[1] + known.substr(lower.size()));
                // An extension begun in lower case may still go on in another
                // (".c" of ".cPg"): one such ending stands for them all.
                if (tokens.size() == 2 && known.size() > lower.size() && StartsWith(known, lower)) {
                    std::string upper = known.substr(lower.size());
                    for (char& c : upper)
                        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                    if (upper != known.substr(lower.size()))
                        extensions.push_back(tokens[1] + upper);
                }
            }
        for (const Journal::Action action : kActions)
            for (const std::string& extension : extensions) {
                if (!mayCome(action, extension))
                    continue;
                const std::vector<std::string> pattern = Pattern(action, extension, recorded);
                if (tokens.size() > pattern.size())
                    continue;
                bool fits = true;
                for (std::size_t i = 0; fits && i < tokens.size(); ++i) {
                    const bool last = i + 1 == tokens.size();
                    if (pattern[i] == kNumber)
                        fits = Number(tokens[i], last).has_value();
                    else
                        fits = last ? StartsWith(pattern[i], tokens[i]) : tokens[i] == pattern[i];
                }
                if (fits)
                    return true;
            }
        return false;
    }

    void add(const Journal::Entry& entry) {
        extensions.insert(entry.extension);
        removing = removing || entry.action == Journal::Action::Remove;
        read.push_back(entry);
    }
};

enum class Reading { Whole, CutShort, NotUnderstood };

// The group line, "group <file name in hexadecimal> <token>"; with `partial`, the
// beginning of one (the group then has what was read of it).
std::optional<Journal::Group> GroupLine(const std::string& line, bool partial) {
    const std::string word = kGroupWord;
    if (partial && StartsWith(word, line))
        return Journal::Group{};
    if (!StartsWith(line, word))
        return std::nullopt;
    const std::vector<std::string> tokens = Split(line.substr(word.size()));
    if (tokens.size() > 2 || (!partial && tokens.size() != 2))
        return std::nullopt;
    const auto bytes = FromHex(tokens[0]);
    const bool lastIsName = tokens.size() == 1;
    if (!bytes || (!(partial && lastIsName) && (tokens[0].size() % 2 != 0 || !PlainName(*bytes))) ||
        (partial && lastIsName && !PlainBytes(*bytes)))
        return std::nullopt;
    Journal::Group group{*bytes, 0};
    if (!lastIsName) {
        const auto token = Number(tokens[1], partial);
        if (!token)
            return std::nullopt;
        group.token = *token;
    }
    return group;
}

// Reads `text` line by line: every whole line must be one Korvel writes at its
// place, and the unfinished last one (maybe empty) the beginning of one. With
// `length`, more may follow the journal's last line: the journal's length is put
// there.
Reading Read(const std::string& text, Journal* journal, std::size_t* length = nullptr) {
    Entries entries;
    std::string name;
    std::optional<Journal::Group> group;
    bool grouped = false;
    std::size_t start = 0;
    for (int place = 0;; ++place) {
        const std::size_t end = text.find('\n', start);
        const bool partial = end == std::string::npos;
        const std::string line = text.substr(start, partial ? std::string::npos : end - start);
        if (place == 0) {
            if (partial)
                return StartsWith(kNamesOnly, line) || StartsWith(kRecorded, line) || StartsWith(kGrouped, line)
                           ? Reading::CutShort
                           : Reading::NotUnderstood;
            if (line != kNamesOnly && line != kRecorded && line != kGrouped)
                return Reading::NotUnderstood;
            grouped = line == kGrouped;
            entries.recorded = line != kNamesOnly;
        } else if (place == 2 && grouped) {
            const auto read = GroupLine(line, partial);
            if (!read)
                return Reading::NotUnderstood;
            if (partial)
                return Reading::CutShort;
            group = *read;
        } else if (place == 1) {
            const std::string word = "name ";
            if (partial && StartsWith(word, line))
                return Reading::CutShort;
            if (!StartsWith(line, word))
                return Reading::NotUnderstood;
            const std::string digits = line.substr(word.size());
            const auto bytes = FromHex(digits);
            if (partial)
                return bytes && PlainBytes(*bytes) ? Reading::CutShort : Reading::NotUnderstood;
            if (!bytes || digits.size() % 2 != 0 || !PlainName(*bytes))
                return Reading::NotUnderstood;
            name = *bytes;
        } else if (partial) {
            return entries.begins(line) ? Reading::CutShort : Reading::NotUnderstood;
        } else if (line == kLastLine && !entries.read.empty()) {
            // Nothing may follow the last line, but the next journal of a group's file.
            if (end + 1 != text.size() && !length)
                return Reading::NotUnderstood;
            if (length)
                *length = end + 1;
            // A grouped journal records every file: it is played back by records.
            if (grouped && !Journal{name, entries.read, std::nullopt}.recorded())
                return Reading::NotUnderstood;
            if (journal)
                *journal = Journal{name, entries.read, group};
            return Reading::Whole;
        } else if (const auto entry = entries.entry(line)) {
            entries.add(*entry);
        } else {
            return Reading::NotUnderstood;
        }
        start = end + 1;
    }
}

} // namespace

bool Journal::recorded() const {
    return !entries.empty() && std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.earlier.has_value() == entry.keepsEarlier() && entry.fresh.has_value() == entry.bringsNew();
    });
}

std::string Journal::encode() const {
    const bool records = recorded();
    const bool grouped = records && group;
    std::string text = std::string(grouped   ? kGrouped
                                   : records ? kRecorded
                                             : kNamesOnly) +
                       "\nname " + ToHex(name) + "\n";
    if (grouped)
        text += kGroupWord + ToHex(group->file) + " " + std::to_string(group->token) + "\n";
    for (const Entry& entry : entries) {
        text += std::string(ActionWord(entry.action)) + " " + entry.extension;
        if (records && entry.earlier)
            text += std::string(" ") + kEarlierWord + " " + RecordText(*entry.earlier);
        if (records && entry.fresh)
            text += std::string(" ") + kNewWord + " " + RecordText(*entry.fresh);
        text += "\n";
    }
    return text + kLastLine + "\n";
}

std::optional<Journal> Journal::Decode(const std::string& text) {
    Journal journal;
    if (Read(text, &journal) != Reading::Whole)
        return std::nullopt;
    return journal;
}

namespace {

// Reads the journals of `text` one after another: how the text ends (Whole when
// it ends with the last line of a journal), and the whole journals read. A text of
// several is understood only as a group's file: grouped journals, of one group,
// of sets whose names differ in any letter case.
Reading ReadAll(const std::string& text, std::vector<Journal>& journals) {
    std::size_t at = 0;
    for (;;) {
        Journal journal;
        std::size_t length = 0;
        const Reading reading = Read(text.substr(at), &journal, &length);
        if (reading != Reading::Whole)
            return journals.empty() || journals.front().group ? reading : Reading::NotUnderstood;
        if (!journals.empty() && (!journal.group || journal.group != journals.front().group))
            return Reading::NotUnderstood;
        for (const Journal& earlier : journals)
            if (os::FoldedName(earlier.name) == os::FoldedName(journal.name))
                return Reading::NotUnderstood;
        journals.push_back(std::move(journal));
        at += length;
        if (at == text.size())
            return journals.size() == 1 || journals.front().group ? Reading::Whole : Reading::NotUnderstood;
    }
}

} // namespace

std::optional<std::vector<Journal>> Journal::DecodeAll(const std::string& text) {
    std::vector<Journal> journals;
    if (ReadAll(text, journals) != Reading::Whole)
        return std::nullopt;
    return journals;
}

bool Journal::IsCutShort(const std::string& text) {
    std::vector<Journal> journals;
    return ReadAll(text, journals) == Reading::CutShort;
}

} // namespace korvel

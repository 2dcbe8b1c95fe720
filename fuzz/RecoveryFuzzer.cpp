// libFuzzer target: recovery over a planted folder. The input plants a set's
// folder: for each extension of a set, what its final, backup and working names
// hold (nothing, the earlier file, the new one, or a file of the user's), and a
// journal beside them, written as Korvel writes one (with the files' records, or
// with names only) and maybe damaged, or taken raw from the input. Then the set
// is touched as a reader touches it (RecoverSet), maybe with every file step
// failing from one on, as if the run had died there, and touched once more.
//
// What must hold whatever the input:
// - every file step names the set's folder or a direct child of it;
// - nothing outside the set's folder changes;
// - a journal that is not understood leaves every file of the folder as it was;
// - a journal cut short only sweeps: the names that go are Korvel's working
//   names, nothing else changes;
// - a journal with records that is played back leaves the set wholly the earlier
//   one or wholly the new one; one that is refused leaves the folder as it was.
//
// Input layout:
//   byte 0       the set's name: "out", or (bit 7) the next (byte 0 & 15) bytes
//   8 bytes      per extension (.shp .shx .dbf .prj .cpg .sbn .sbx .qix): bits 0-1
//                the final name, 2-3 the backup name, 4-5 the working name (0
//                nothing, 1 the earlier file, 2 the new one, 3 another file); bit 6
//                a backup that is a copy, not a second name
//   2 bytes      the entries' actions, 2 bits per extension in the order above
//                (see Action below)
//   byte         journal: bit 0 raw (the rest of the input), bit 1 names only,
//                bit 2 none at all
//   byte         the first file step that fails (0: none)
//   2 bytes      damage: offset into the written journal (0: none), and a byte
//                to xor there
//   rest         the raw journal

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Violation.h"
#include "commit/FileSteps.h"
#include "commit/Journal.h"
#include "commit/SetRecovery.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"

namespace fs = std::filesystem;
using korvel::Journal;
using korvel::fuzz::Violated;

namespace {

const char* const kExtensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg", ".sbn", ".sbx", ".qix"};
constexpr std::size_t kCount = sizeof kExtensions / sizeof *kExtensions;
enum Holds : unsigned { kNothing, kEarlier, kNew, kOther };

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    std::string rest() { return at < size ? std::string(reinterpret_cast<const char*>(data + at), size - at) : ""; }
};

// What a folder holds: each name with its bytes and file number.
using Listing = std::map<std::string, std::pair<std::string, ino_t>>;

Listing List(const fs::path& folder, bool deep) {
    Listing listing;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            if (deep)
                for (auto& [name, file] : List(entry.path(), true))
                    listing[entry.path().filename().string() + "/" + name] = file;
            listing[entry.path().filename().string() + "/"] = {"", st.st_ino};
        } else {
            listing[entry.path().filename().string()] = {korvel::test::ReadBytes(entry.path().string()), st.st_ino};
        }
    }
    return listing;
}

Listing WithoutLocks(Listing listing) {
    std::erase_if(listing, [](const auto& file) { return file.first.ends_with(".lock"); });
    return listing;
}

std::string Describe(const Listing& listing) {
    std::string text;
    for (const auto& [name, file] : listing)
        text +=
            "\n  " + name + " (" + std::to_string(file.first.size()) + " bytes, #" + std::to_string(file.second) + ")";
    return text;
}

// The action of an extension's entry, or none, from two bits: a set's own file is
// created or replaced, a sidecar anything, a spatial index only removed.
std::optional<Journal::Action> Action(std::size_t extension, unsigned bits) {
    if (bits == 0)
        return std::nullopt;
    if (extension < 3)
        return bits == 1 ? Journal::Action::Create : Journal::Action::Replace;
    if (extension < 5)
        return bits == 1 ? Journal::Action::Create : bits == 2 ? Journal::Action::Replace : Journal::Action::Remove;
    return Journal::Action::Remove;
}

class Place {
public:
    Place() {
        fs::create_directories(root_.path() / "set");
        fs::create_directories(root_.path() / "store");
        fs::create_directories(root_.path() / "home");
        korvel::test::WriteBytes(root_ / "home/victim.dbf", "the victim's table");
        korvel::test::WriteBytes(root_ / "home/.bashrc", "the victim's shell");
        korvel::test::WriteBytes(root_ / "beside.dbf", "beside the set's folder");
        for (const char* extension : kExtensions) {
            korvel::test::WriteBytes(store("earlier", extension), std::string("earlier ") + extension);
            korvel::test::WriteBytes(store("new", extension), std::string("the new ") + extension + " file");
        }
    }
    std::string store(const std::string& which, const std::string& extension) const {
        return root_ / ("store/" + which + extension);
    }
    std::string set() const { return root_ / "set/"; }
    const fs::path& root() const { return root_.path(); }

private:
    korvel::test::TempDir root_;
};

void Plant(const std::string& name, unsigned holds, bool copy, const Place& place, const std::string& extension) {
    switch (holds) {
    case kEarlier:
        if (copy)
            fs::copy_file(place.store("earlier", extension), name);
        else
            fs::create_hard_link(place.store("earlier", extension), name);
        break;
    case kNew:
        fs::create_hard_link(place.store("new", extension), name);
        break;
    case kOther:
        // The earlier file's size, so that only its number and time tell it.
        korvel::test::WriteBytes(name, std::string("someone ") + extension);
        break;
    }
}

// Whether `path` is the file `expected` (a file of the store), or nothing for none.
bool Is(const std::string& path, const std::optional<std::string>& expected) {
    const auto found = korvel::os::RecordOf(path);
    if (!expected)
        return !found;
    return found && found == korvel::os::RecordOf(*expected);
}

// The promises of one touch of the set, given what the folder held before it.
void Touch(const Place& place, const korvel::WorkingNames& names, std::size_t failFrom) {
    const std::string folder = place.set();
    const Listing outsideBefore = [&] {
        Listing all = List(place.root(), true);
        std::erase_if(all, [](const auto& file) { return file.first.rfind("set/", 0) == 0; });
        return all;
    }();
    const Listing before = WithoutLocks(List(folder, false));
    const std::string journalFile = names.journalFile();
    const bool hasJournal = korvel::os::NameTaken(journalFile);
    const std::string text = hasJournal && fs::is_regular_file(journalFile) ? korvel::test::ReadBytes(journalFile) : "";
    // The set's own journal, alone in the file or among a group's.
    const auto journals = Journal::DecodeAll(text);
    std::optional<Journal> journal;
    if (journals)
        for (const Journal& each : *journals)
            if (!journal && korvel::os::FoldedName(each.name) == korvel::os::FoldedName(names.name()))
                journal = each;
    const bool cutShort = hasJournal && Journal::IsCutShort(text);
    const bool ours = journal && text.size() <= Journal::kLongest;

    std::size_t step = 0;
    std::optional<korvel::RecoveryRefusal> refusal;
    {
        korvel::test::FileStepHookGuard hook([&](const korvel::FileStep& fileStep) -> std::error_code {
            for (const std::string* path : {&fileStep.path, &fileStep.to}) {
                if (path->empty() || *path == folder)
                    continue;
                const std::string child = path->rfind(folder, 0) == 0 ? path->substr(folder.size()) : "";
                if (child.empty() || child == "." || child == ".." || child.find('/') != std::string::npos)
                    Violated("a file step names something that is no file of the set's folder: " + *path);
            }
            return failFrom != 0 && ++step >= failFrom ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        refusal = korvel::RecoverSet(names.finalFile(""));
    }

    Listing outsideAfter = List(place.root(), true);
    std::erase_if(outsideAfter, [](const auto& file) { return file.first.rfind("set/", 0) == 0; });
    if (outsideAfter != outsideBefore)
        Violated("outside the set's folder, before:" + Describe(outsideBefore) + "\nafter:" + Describe(outsideAfter));
    const Listing after = WithoutLocks(List(folder, false));
    if (!hasJournal)
        return;
    if (!journals && !cutShort) {
        if (after != before)
            Violated("a journal not understood, yet the folder changed; before:" + Describe(before) +
                     "\nafter:" + Describe(after));
        return;
    }
    if (cutShort) {
        const std::vector<std::string> leftovers = names.leftovers();
        for (const auto& [name, file] : before) {
            const auto now = after.find(name);
            const bool working = std::find(leftovers.begin(), leftovers.end(), folder + name) != leftovers.end();
            if (now == after.end() ? !working : now->second != file)
                Violated("a journal cut short, yet " + name + " went or changed");
        }
        for (const auto& [name, file] : after)
            if (before.count(name) == 0)
                Violated("a journal cut short, yet " + name + " came");
        return;
    }
    if (!ours || !journal->recorded() || failFrom != 0)
        return;
    if (refusal) {
        if (after != before)
            Violated("the set was refused, yet the folder changed; before:" + Describe(before) +
                     "\nafter:" + Describe(after));
        return;
    }
    // Played back: wholly the earlier set, or wholly the new one.
    const korvel::WorkingNames set = names.spelledAs(journal->name);
    bool earlier = true, fresh = true;
    for (const Journal::Entry& entry : journal->entries) {
        const std::string final = set.finalFile(entry.extension);
        const auto earlierFile =
            entry.keepsEarlier() ? std::optional(place.store("earlier", entry.extension)) : std::nullopt;
        const auto newFile = entry.bringsNew() ? std::optional(place.store("new", entry.extension)) : std::nullopt;
        earlier = earlier && Is(final, earlierFile);
        fresh = fresh && Is(final, newFile);
    }
    if (!earlier && !fresh)
        Violated("played back, but the set is neither wholly earlier nor wholly new:" + Describe(after));
    if (korvel::os::NameTaken(journalFile))
        Violated("played back, but the journal stays");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    std::string name = "out";
    if (const std::uint8_t first = in.next(); first & 0x80) {
        std::string given;
        for (int i = 0; i < (first & 15); ++i)
            given += static_cast<char>(in.next());
        if (!given.empty() && given != "." && given != ".." && given.find('/') == std::string::npos &&
            given.find('\0') == std::string::npos)
            name = given;
    }
    std::uint8_t layout[kCount];
    for (auto& byte : layout)
        byte = in.next();
    const unsigned actions = in.next() | (unsigned{in.next()} << 8);
    const std::uint8_t mode = in.next();
    const std::uint8_t failFrom = in.next();
    const std::uint8_t damageAt = in.next(), damage = in.next();

    const Place place;
    const korvel::WorkingNames names(place.set() + name);
    Journal journal{name, {}};
    std::vector<Journal::Entry> removals;
    // The order Korvel writes: sidecars, the attribute file, the index, the
    // geometry file, then the removals.
    for (const std::size_t e : {std::size_t{3}, std::size_t{4}, std::size_t{2}, std::size_t{1}, std::size_t{0},
                                std::size_t{5}, std::size_t{6}, std::size_t{7}}) {
        const std::string extension = kExtensions[e];
        const unsigned bits = layout[e];
        try {
            Plant(names.finalFile(extension), bits & 3, false, place, extension);
            Plant(names.backupFile(extension), (bits >> 2) & 3, bits & 0x40, place, extension);
            Plant(names.newFile(extension), (bits >> 4) & 3, false, place, extension);
        } catch (const fs::filesystem_error&) {
            return 0; // a name this file system does not take
        }
        const auto action = Action(e, (actions >> (2 * e)) & 3);
        if (!action)
            continue;
        Journal::Entry entry{extension, *action, std::nullopt, std::nullopt};
        if (!(mode & 2)) {
            if (entry.keepsEarlier())
                entry.earlier = korvel::os::RecordOf(place.store("earlier", extension));
            if (entry.bringsNew())
                entry.fresh = korvel::os::RecordOf(place.store("new", extension));
        }
        (*action == Journal::Action::Remove ? removals : journal.entries).push_back(entry);
    }
    journal.entries.insert(journal.entries.end(), removals.begin(), removals.end());
    std::string text = journal.encode();
    if (damageAt != 0 && damageAt < text.size())
        text[damageAt] = static_cast<char>(text[damageAt] ^ damage);
    if (mode & 1)
        text = in.rest();
    if ((mode & 4) == 0)
        korvel::test::WriteBytes(names.journalFile(), text);

    Touch(place, names, failFrom);
    if (failFrom != 0)
        Touch(place, names, 0);
    return 0;
}

// libFuzzer target: a conversion into a target folder that another user of it has
// planted. The input bytes say what lies under each final and working name of the
// set before the run (nothing, the earlier set's file, a stray file, a symbolic
// link to the victim's private file or folder, a dangling link, a second name of
// the victim's file, a named pipe, a folder), and what that user does at one step
// of the run (swaps the folder for a link to the victim's folder, swaps a working
// file for a link to or a second name of the victim's file, plants a pipe under
// the journal's name, removes a working file).
//
// Whatever the input, after the run and a touch of the set:
// - nothing outside the target folder has changed: the victim's folder (names,
//   bytes, permission bits, links) and the source are as they were;
// - the folder the run opened holds the earlier set or the new one, whole: its
//   final names as they were, or the new files (read back with the target type,
//   every record, the source's table and code page, no earlier .prj or index);
// - 正常終了 means the new set, 元のまま変わっていません the earlier one;
// - every step named a direct child of the target folder;
// - the run came back (a wait for a pipe is a timeout, found by libFuzzer).
//
// KORVEL_FUZZ_VERBOSE=1 prints each run's log and steps.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ConvertShapeFile.h"
#include "Fixtures.h"
#include "RunLog.h"
#include "ShapeTypes.h"
#include "Violation.h"
#include "commit/FileSteps.h"
#include "commit/SetRecovery.h"
#include "commit/WorkingNames.h"

namespace fs = std::filesystem;

namespace {

using korvel::FileStep;
using korvel::FileStepKind;
using korvel::fuzz::Violated;

fs::path g_root;
bool g_verbose = false;
constexpr int kRecords = 3;

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// What a name holds, as compared before and after: kind, bytes or link, bits.
std::string Look(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    const std::string bits = " " + std::to_string(st.st_mode & 07777);
    if (S_ISLNK(st.st_mode))
        return "link " + fs::read_symlink(path).string();
    if (S_ISDIR(st.st_mode))
        return "folder" + bits;
    if (!S_ISREG(st.st_mode))
        return "other" + bits;
    return "file " + korvel::test::ReadBytes(path.string()) + bits;
}

std::map<std::string, std::string> LookAll(const fs::path& folder) {
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        all[entry.path().filename().string()] = Look(entry.path());
    return all;
}

const std::vector<std::string> kFinal = {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix"};

// The names something may be planted under, final and working.
std::vector<std::string> Slots(const korvel::WorkingNames& names) {
    std::vector<std::string> slots;
    for (const std::string& e : kFinal)
        slots.push_back(names.finalFile(e));
    for (const std::string& e : {".shp", ".shx", ".dbf", ".cpg"})
        slots.push_back(names.newFile(e));
    for (const std::string& e : kFinal)
        slots.push_back(names.backupFile(e));
    slots.push_back(names.journalFile());
    slots.push_back(names.lockFile());
    return slots;
}

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    unsigned next() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void Plant(unsigned kind, const fs::path& path, const fs::path& victim) {
    std::error_code ec;
    switch (kind % 12) {
    case 5:
        korvel::test::WriteBytes(path.string(), "planted");
        break;
    case 6:
        fs::create_symlink(victim / "secret", path, ec);
        break;
    case 7:
        fs::create_directory_symlink(victim, path, ec);
        break;
    case 8:
        fs::create_symlink(victim / "nothing", path, ec);
        break;
    case 9:
        fs::create_hard_link(victim / "secret", path, ec);
        break;
    case 10:
        ::mkfifo(path.c_str(), 0666);
        break;
    case 11:
        fs::create_directory(path, ec);
        break;
    default: // nothing planted (most inputs leave most names alone)
        break;
    }
}

// What the other user does at one step, to a working name the step works on.
struct Action {
    int kind = -1; // FileStepKind, -1: none
    int occurrence = 1;
    unsigned what = 0;
    int seen = 0;
    bool swapped = false;
};

bool IsWorkingName(const std::string& path) { return fs::path(path).filename().string().rfind("~korvel-", 0) == 0; }

void Act(Action& action, const FileStep& step, const korvel::WorkingNames& names, const fs::path& target,
         const fs::path& victim) {
    if (static_cast<int>(step.kind) != action.kind || ++action.seen != action.occurrence)
        return;
    std::error_code ec;
    const std::string path = IsWorkingName(step.path) ? step.path : IsWorkingName(step.to) ? step.to : "";
    const fs::path aside = target.parent_path() / "aside";
    switch (action.what % 5) {
    case 0:
        fs::rename(target, g_root / "away", ec);
        if (!ec) {
            fs::create_directory_symlink(victim, target, ec);
            action.swapped = true;
        }
        break;
    case 1:
        if (!path.empty()) {
            fs::create_symlink(victim / "secret", aside, ec);
            fs::rename(aside, path, ec);
        }
        break;
    case 2:
        if (!path.empty()) {
            fs::create_hard_link(victim / "secret", aside, ec);
            fs::rename(aside, path, ec);
        }
        break;
    case 3:
        ::mkfifo(names.journalFile().c_str(), 0666);
        break;
    case 4:
        if (!path.empty())
            fs::remove(path, ec);
        break;
    }
}

// Whether `folder`'s final names hold the new set: every record, the target type,
// the source's table and code page, and no earlier projection or index. What is
// no regular file under those two names (a folder, a pipe, a dangling link) is
// not Korvel's to remove and may stay as it was.
bool HoldsNewSet(const fs::path& folder, const std::map<std::string, std::string>& before, const fs::path& source) {
    // Never opened unless a plain file: a planted pipe would hold this check.
    for (const char* e : {".shp", ".shx", ".dbf", ".cpg"})
        if (!fs::is_regular_file(fs::symlink_status(folder / ("out" + std::string(e)))))
            return false;
    const korvel::test::ReadBack back = korvel::test::ReadShapes((folder / "out").string());
    if (!back.opened || back.headerType != SHPT_ARC || back.shapes.size() != static_cast<std::size_t>(kRecords))
        return false;
    for (std::size_t i = 0; i < back.shapes.size(); ++i)
        if (back.shapes[i].type != (i == 1 ? SHPT_NULL : SHPT_ARC))
            return false;
    for (const char* e : {".dbf", ".cpg"})
        if (korvel::test::ReadBytes((folder / ("out" + std::string(e))).string()) !=
            korvel::test::ReadBytes((source / ("src" + std::string(e))).string()))
            return false;
    for (const char* stale : {"out.prj", "out.qix"}) {
        const std::string now = Look(folder / stale);
        const std::string was = before.at(stale);
        const bool aFile = was.rfind("file", 0) == 0 || was == "link " + (g_root / "victim/secret").string();
        if (now != "missing" && (aFile || now != was))
            return false;
    }
    return true;
}

std::map<std::string, std::string> FinalNames(const fs::path& folder) {
    std::map<std::string, std::string> names;
    for (const std::string& e : kFinal)
        names["out" + e] = Look(folder / ("out" + e));
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvel-planted-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = pattern;
    g_verbose = std::getenv("KORVEL_FUZZ_VERBOSE") != nullptr;
    // What is at stake here is where the steps go, not that they reach the disk.
    korvel::SetSyncsSkipped(true);
    // The source: lines with Z values, one null record, a table and a code page.
    fs::create_directories(g_root / "src");
    std::vector<korvel::test::Shape> shapes;
    for (int i = 0; i < kRecords; ++i)
        shapes.push_back(i == 1 ? korvel::test::NullShape() : korvel::test::LineShape(SHPT_ARCZ, i));
    korvel::test::WriteShapes((g_root / "src/src").string(), SHPT_ARCZ, shapes);
    korvel::test::WriteBytes((g_root / "src/src.dbf").string(), korvel::test::PseudoRandomBytes(300, 7));
    korvel::test::WriteBytes((g_root / "src/src.cpg").string(), "UTF-8");
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    const fs::path target = g_root / "target";
    const fs::path victim = g_root / "victim";
    const fs::path source = g_root / "src";
    for (const fs::path& p : {target, victim, g_root / "away", g_root / "aside"}) {
        fs::remove(p, ec); // a link in the folder's place
        fs::remove_all(p, ec);
    }
    fs::create_directories(target);
    fs::create_directories(victim);
    for (const std::string& e : kFinal)
        korvel::test::WriteBytes((victim / ("out" + e)).string(), "victim's " + e);
    korvel::test::WriteBytes((victim / "secret").string(), "victim's secret");
    for (const auto& entry : fs::directory_iterator(victim))
        fs::permissions(entry.path(), static_cast<fs::perms>(0600));

    Input input(data, size);
    const korvel::WorkingNames names((target / "out").string());
    const unsigned earlier = input.next();
    if (earlier & 1) {
        korvel::test::WriteShapes((target / "out").string(), SHPT_POINT, {korvel::test::PointShape(SHPT_POINT, 4)});
        korvel::test::WriteBytes((target / "out.dbf").string(), "earlier table");
    }
    if (earlier & 2)
        korvel::test::WriteBytes((target / "out.prj").string(), "earlier projection");
    if (earlier & 4)
        korvel::test::WriteBytes((target / "out.cpg").string(), "SJIS");
    if (earlier & 8)
        korvel::test::WriteBytes((target / "out.qix").string(), "earlier index");
    if (earlier & 16)
        for (const auto& entry : fs::directory_iterator(target))
            fs::permissions(entry.path(), static_cast<fs::perms>(earlier & 32 ? 0444 : 0600));
    for (const std::string& slot : Slots(names)) {
        const unsigned kind = input.next();
        if (kind % 12 >= 5) {
            fs::remove(slot, ec);
            Plant(kind, slot, victim);
        }
    }
    Action action;
    const unsigned step = input.next();
    action.kind = step % 8 == 0 ? -1 : static_cast<int>(step % 8) - 1;
    action.occurrence = 1 + static_cast<int>(input.next() % 4);
    action.what = input.next();

    const auto victimBefore = LookAll(victim);
    const auto sourceBefore = LookAll(source);
    const auto finalBefore = FinalNames(target);
    std::vector<std::string> steps;
    korvel::test::MemoryRunLog log;
    korvel::SetFileStepHook([&](const FileStep& s) {
        steps.push_back(std::to_string(static_cast<int>(s.kind)) + " " + s.path + (s.to.empty() ? "" : " " + s.to));
        Act(action, s, names, target, victim);
        return std::error_code();
    });
    korvel::TargetShapeType = SHPT_ARC;
    korvel::ConvertShapeFile((source / "src").string(), names.finalFile(""), log);
    korvel::SetFileStepHook({});
    // The folder the run opened: where it was, or where it went.
    const fs::path opened = action.swapped ? g_root / "away" : target;
    // A touch of the set, as the next reader makes it, where it is now and where
    // the user's path leads.
    korvel::RecoverSet((opened / "out").string());
    korvel::RecoverSet((target / "out").string());
    if (g_verbose) {
        std::fprintf(stderr, "%s--\n%s--\n%s\n", Join(log.lines).c_str(), Join(steps).c_str(),
                     action.swapped ? "the folder was swapped" : "the folder stayed");
        for (const auto& [name, was] : finalBefore)
            std::fprintf(stderr, "%s: %s -> %s\n", name.c_str(), was.c_str(), Look(opened / name).c_str());
    }

    const std::string told = Join(log.lines);
    for (const std::string& s : steps) {
        const std::size_t space = s.find(' ');
        const std::string path = s.substr(space + 1, s.find(' ', space + 1) - space - 1);
        if (fs::path(path).parent_path() != target)
            Violated("a step outside the target folder: " + s);
    }
    if (LookAll(victim) != victimBefore)
        Violated("the victim's folder changed\n" + told);
    if (LookAll(source) != sourceBefore)
        Violated("the source changed\n" + told);
    const bool wasEarlier = FinalNames(opened) == finalBefore;
    const bool isNew = HoldsNewSet(opened, finalBefore, source);
    if (!wasEarlier && !isNew)
        Violated("neither the earlier set nor the new one\n" + told);
    if (!log.lines.empty() && log.lines.back() == korvel::kDoneLine && !isNew)
        Violated("正常終了 without the new set\n" + told);
    if (told.find("元のまま変わっていません") != std::string::npos && !wasEarlier)
        Violated("元のまま変わっていません but the earlier set changed\n" + told);
    korvel::TargetShapeType = 0;
    return 0;
}

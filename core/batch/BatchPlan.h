#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvel {
struct KeptSource;
}

namespace korvel::batch {

// What a batch of sets written into one folder checks before anything is written,
// the same for korvel-convert --into and the window's batch box. Names are UTF-8
// (the system's 8-bit names on POSIX), as everywhere in the core.

// The base name of a source named by the user (with or without extension), or why it
// names no set: "NAME: フォルダです（…）" or "NAME: ファイルがありません".
std::optional<std::string> SourceBase(const std::string& given, std::string& error);

// A source as the window's 参照 reads it (InspectSource).
struct Inspection {
    bool opened = false;
    // Its type's name; empty for a code without a name.
    std::string type;
    // Its target list; the first entry is the one the window selects.
    std::vector<std::string> targets;
    int recordCount = 0;
    // The bytes of its .shp, .shx and .dbf.
    long long size = 0;
    // Why a set that opens cannot be converted, as its row says before a run (no
    // attribute table, a type without a name); empty when it can be.
    std::string problem;
    // When it could not be opened: the run-log lines 参照 shows ("..cannot open",
    // then the reason when it is known), and the reason alone.
    std::vector<std::string> log;
    std::string reason;
    // The set still open for its conversion, when asked for.
    std::shared_ptr<KeptSource> kept;
};
// Touches nothing but the set (neither TargetShapeType nor any list): it may run
// on a thread of its own.
// With `keepOpen`, an opened set stays open in `kept` for its conversion right after
// (see LookAtSource).
Inspection Inspect(const std::string& base, bool keepOpen = false);

// The code to write for a source of type `sourceType` when `chosen` is asked for:
// an entry of the source's target list other than its own type. Otherwise nothing,
// with the reason in `error`.
std::optional<std::int32_t> TargetCode(const std::string& sourceType, const std::string& chosen, std::string& error);

// One choice of target for every set of a batch, the same in the batch box and in
// korvel-convert --into --rule.
enum class Rule {
    FirstOfKind, // the first entry of each set's list, as the window selects it
    Plain,       // the same kind without Z and M
    WithZ,       // the same kind with Z
    WithM,       // the same kind with measures
};

// A rule as the command line names it (--rule KEY) and as the box shows it.
struct RuleName {
    Rule rule;
    const char* key;  // "first", "2d", "z", "m"
    const char* text; // what the user reads it gives
};
// Every rule, in the order the box lists them.
const std::vector<RuleName>& Rules();
const RuleName& NameOf(Rule rule);
std::optional<Rule> RuleByKey(const std::string& key);

// What a rule makes of one set.
struct RuleChoice {
    enum class Kind {
        Convert,   // written as `target`
        LeftAlone, // already of the rule's target: nothing is written
        NoTarget,  // the rule gives this set nothing it could be written as
    };
    Kind kind = Kind::NoTarget;
    std::string target; // Convert: the type written; LeftAlone: the set's own type
    std::string reason; // LeftAlone and NoTarget: why, as a row or a line shows it
};
// The rule's choice for a source of type `sourceType` (its name; empty for a code
// without a name). A multipatch's kind is the polygon.
RuleChoice ChooseByRule(const std::string& sourceType, Rule rule);

// Why `folder` cannot take a batch's targets ("フォルダがありません",
// "フォルダではありません"), or nothing when it can.
std::optional<std::string> OutputFolderProblem(const std::string& folder);

// The base name a source's set gets in `folder`: its own file name, followed by
// `suffix` ("_2D") when one is given.
std::string TargetIn(const std::string& folder, const std::string& sourceBase, const std::string& suffix = {});

// Why `suffix` cannot end a file name ("/" and the like); nothing when it can.
std::optional<std::string> SuffixProblem(const std::string& suffix);

// One set of a batch, checked and placed.
struct PlannedSet {
    std::string given; // as the user named it, for the messages
    std::string sourceBase;
    std::string targetBase;
};

// A reason a batch cannot be written, about its set `set`.
struct Clash {
    std::size_t set = 0;
    std::string message;
};
// Targets that would be written over one of the batch's sources (also through a
// link), and two sets written under one name. Each clash gets its message; none:
// the batch can be written. Files are compared by identity, each looked up once.
std::vector<Clash> TargetClashes(const std::vector<PlannedSet>& sets);

// The files of a target set that already exist: they are replaced by a conversion.
std::vector<std::string> ExistingTargetFiles(const std::string& targetBase);

// A name two spellings of one set share (a set named by its .shp and by its .dbf,
// in another letter case where the system ignores case): equal keys, one set.
std::string SetKey(const std::string& base);

// The shape files (.shp, any letter case) in `folder`, and with `subfolders` in the
// folders below it, sorted by name within each folder, a folder's own files first.
// Symbolic links to folders are not followed. Folders that cannot be read are
// skipped; `error` then names the first of them (empty when every folder was read).
std::vector<std::string> ShapeFilesIn(const std::string& folder, bool subfolders, std::string& error);

} // namespace korvel::batch

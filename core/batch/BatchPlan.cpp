#include "batch/BatchPlan.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "InspectSource.h"
#include "ShapeTypes.h"
#include "commit/SetRecovery.h"
#include "os/FileSystem.h"
#include "shapefile/PathExtension.h"
#include "shapefile/SetExtensions.h"
#include "shapefile/ShapeSet.h"
#include "text/ErrorText.h"

namespace korvel::batch {

namespace {

bool Exists(const std::string& path) { return os::KindOf(path) != os::FileKind::Missing; }

bool IsFolder(const std::string& path) { return os::KindOf(path) == os::FileKind::Folder; }

// The names a target set's files get.
std::vector<std::string> TargetFileNames(const std::string& base) {
    const ShapeSet set = ShapeSet::Target(base);
    std::vector<std::string> names = set.files();
    for (const std::string& extension : kSidecarExtensions)
        names.push_back(set.file(extension));
    return names;
}

// Works on the text of the path alone: "a/./b" and "a/x/../b" both become "a/b", without a look at
// the disk or at links.
std::string NormalLayer(const std::string& layer) { return os::Utf8Name(os::NativePath(layer).lexically_normal()); }

bool IsShapeFileName(const std::filesystem::path& name) {
    std::string extension = os::Utf8Name(name.extension());
    // Folds A to Z by hand, so the locale has no say and the bytes of other characters pass
    // unchanged: ".SHP" and ".Shp" both match.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return extension == ".shp";
}

void ListFolder(const std::filesystem::path& folder, bool subfolders, std::vector<std::string>& files,
                std::string& error) {
    std::vector<std::filesystem::path> found;
    std::vector<std::filesystem::path> below;
    std::error_code code;
    std::filesystem::directory_iterator it(folder, code);
    // An error in opening the folder or in stepping on ends the loop through `code`, without an
    // exception. What was found up to then is still listed.
    for (; !code && it != std::filesystem::directory_iterator(); it.increment(code)) {
        const std::filesystem::directory_entry& entry = *it;
        // Kept apart from `code`: an entry whose kind cannot be told is passed over and does not
        // end the listing.
        std::error_code kind;
        // A link is never descended into, which also rules out endless loops. A link to a file
        // still reaches the branch below, where is_regular_file follows it, so a linked .shp is
        // listed.
        if (entry.is_symlink(kind) ? false : entry.is_directory(kind)) {
            if (subfolders)
                below.push_back(entry.path());
        } else if (IsShapeFileName(entry.path().filename()) && entry.is_regular_file(kind)) {
            found.push_back(entry.path());
        }
    }
    // The recursion shares `error`, so the first failure stays and later ones do not replace it.
    if (code && error.empty())
        error = ErrorText(code, os::Utf8Name(folder));
    // The order in which a directory is iterated is unspecified; sorting makes the batch's order
    // repeatable.
    std::sort(found.begin(), found.end());
    std::sort(below.begin(), below.end());
    for (const std::filesystem::path& file : found)
        files.push_back(os::Utf8Name(file));
    for (const std::filesystem::path& sub : below)
        ListFolder(sub, subfolders, files, error);
}

// The code a rule other than FirstOfKind writes for a source of `code`: its kind
// with the rule's coordinates. A multipatch's surfaces become polygons; the null
// type has no kind to change.
std::optional<std::int32_t> CodeByRule(std::int32_t code, Rule rule) {
    std::optional<ShapeKind> kind = KindOfShapeType(code);
    if (!kind || *kind == ShapeKind::Null)
        return std::nullopt;
    if (*kind == ShapeKind::MultiPatch)
        kind = ShapeKind::Polygon;
    return ShapeTypeOfKind(*kind, rule == Rule::WithZ   ? Coordinates::XYZ
                                  : rule == Rule::WithM ? Coordinates::XYM
                                                        : Coordinates::XY);
}

} // namespace

std::optional<std::string> SourceBase(const std::string& given, std::string& error) {
    const std::string base = ChosenBaseName(given);
    // The geometry file is found in either letter case. Whatever a dead run left
    // beside a set that has one is put right by the look that opens it.
    const std::string layer = SetBaseName(base);
    const auto hasShapeFile = [&layer] { return Exists(layer + ".shp") || Exists(layer + ".SHP"); };
    if (hasShapeFile())
        return base;
    // A dead run may have left the set's files under working names only: the set
    // is put right first, and one that cannot be is refused by the inspection.
    if (RecoverSet(layer) || hasShapeFile())
        return base;
    error =
        given + (IsFolder(given) ? ": フォルダです（シェープファイルを指定してください）" : ": ファイルがありません");
    return std::nullopt;
}

Inspection Inspect(const std::string& base, bool keepOpen) {
    // The look 参照 takes, without its lists: the type the main window remembers
    // stays, since a batch sets each set's own.
    SourceLook look = LookAtSource(base, keepOpen);
    Inspection result;
    if (!look.opened) {
        // "..cannot open", then the reason when it is known.
        if (look.log.size() > 1)
            result.reason = look.log.back();
        result.log = std::move(look.log);
        return result;
    }
    result.opened = true;
    result.type = ShapeTypeName(look.shapeType).value_or("");
    result.targets = TargetTypeNames(look.shapeType);
    result.recordCount = look.recordCount;
    result.kept = std::move(look.kept);
    // The files as the look found them, just before it opened the set.
    bool hasTable = false;
    for (std::size_t i = 0; i < 3; ++i)
        if (const os::FileFacts* found = look.set.foundAt(i)) {
            if (found->kind == os::FileKind::Regular && found->record)
                result.size += static_cast<long long>(found->record->size);
            if (i == 2)
                hasTable = found->kind != os::FileKind::Missing;
        }
    if (result.type.empty())
        result.problem =
            "シェープタイプ " + std::to_string(look.shapeType) + " には名前がなく、変換先のタイプがありません";
    else if (!hasTable)
        result.problem = "属性テーブル（.dbf）がありません";
    return result;
}

std::optional<std::int32_t> TargetCode(const std::string& sourceType, const std::string& chosen, std::string& error) {
    const std::optional<std::int32_t> sourceCode = ShapeTypeCode(sourceType);
    if (!sourceCode) {
        error = "シェープタイプに名前がなく、変換先のタイプがありません";
        return std::nullopt;
    }
    const std::vector<std::string> offered = TargetTypeNames(*sourceCode);
    if (std::find(offered.begin(), offered.end(), chosen) == offered.end()) {
        error = "タイプ " + chosen + " は " + sourceType + " の変換先の一覧にありません";
        return std::nullopt;
    }
    if (chosen == sourceType) {
        error = "変換前と変換後のタイプの指定が同じです（" + chosen + "）";
        return std::nullopt;
    }
    return ShapeTypeCode(chosen);
}

const std::vector<RuleName>& Rules() {
    static const std::vector<RuleName> rules{
        {Rule::FirstOfKind, "first", "一覧の先頭: 2次元のライン・ポイント（ポリゴンもラインに）"},
        {Rule::Plain, "2d", "2次元へ（種類はそのまま）"},
        {Rule::WithZ, "z", "Z値付きへ（種類はそのまま）"},
        {Rule::WithM, "m", "M値付きへ（種類はそのまま）"},
    };
    return rules;
}

const RuleName& NameOf(Rule rule) {
    for (const RuleName& name : Rules())
        if (name.rule == rule)
            return name;
    return Rules().front();
}

std::optional<Rule> RuleByKey(const std::string& key) {
    for (const RuleName& name : Rules())
        if (key == name.key)
            return name.rule;
    return std::nullopt;
}

RuleChoice ChooseByRule(const std::string& sourceType, Rule rule) {
    RuleChoice choice;
    const std::optional<std::int32_t> source = ShapeTypeCode(sourceType);
    if (!source) {
        choice.reason = "シェープタイプに名前がなく、変換先のタイプがありません";
        return choice;
    }
    std::optional<std::int32_t> target;
    if (rule == Rule::FirstOfKind) {
        const std::vector<std::string> offered = TargetTypeNames(*source);
        if (!offered.empty())
            target = ShapeTypeCode(offered.front());
    } else {
        target = CodeByRule(*source, rule);
    }
    if (target && *target == *source) {
        choice.kind = RuleChoice::Kind::LeftAlone;
        choice.target = sourceType;
        choice.reason = "変換不要（既に " + ShapeTypeLabel(sourceType) + " です）";
        return choice;
    }
    if (!target || !IsTargetTypeOf(*source, *target)) {
        choice.reason =
            "「" + std::string(NameOf(rule).text) + "」に当たる変換先が " + sourceType + " の一覧にありません";
        return choice;
    }
    choice.kind = RuleChoice::Kind::Convert;
    choice.target = *ShapeTypeName(*target);
    return choice;
}

std::optional<std::string> OutputFolderProblem(const std::string& folder) {
    if (IsFolder(folder))
        return std::nullopt;
    return Exists(folder) ? "フォルダではありません" : "フォルダがありません";
}

std::string TargetIn(const std::string& folder, const std::string& sourceBase, const std::string& suffix) {
    return os::Utf8Name(os::NativePath(folder) / os::NativePath(sourceBase).filename()) + suffix;
}

std::optional<std::string> SuffixProblem(const std::string& suffix) {
    for (const char c : suffix)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|' ||
            static_cast<unsigned char>(c) < 0x20)
            return std::string("名前の末尾に使えない文字 「") + c + "」 が含まれています";
    if (!suffix.empty() && (suffix.back() == '.' || suffix.back() == ' '))
        return "名前の末尾は「.」や空白で終われません";
    return std::nullopt;
}

namespace {

// Whether folders ignore case, each asked once.
class FoldingFolders {
public:
    bool folds(const std::string& path) {
        const std::string folder = os::FolderOf(path);
        // The `false` is a placeholder. `added` tells whether the folder is new, so the system is
        // asked once and later calls read the stored answer.
        const auto [known, added] = answers_.emplace(folder, false);
        if (added)
            known->second = os::FoldsCase(folder);
        return known->second;
    }
    // A name for `path` that two spellings of one file share in a folder that
    // ignores case: the folder's identity and the file name in upper case.
    std::optional<std::string> foldedKey(const std::string& path) {
        const std::string folder = os::FolderOf(path);
        // A folder without an identity is remembered as well, as an empty value: it is not asked
        // again, and its files get no key.
        const auto [known, added] = identities_.emplace(folder, std::nullopt);
        if (added)
            if (const auto id = os::IdentityOf(folder))
                known->second = std::to_string(id->volume) + ":" + std::to_string(id->index) + "/";
        if (!known->second)
            return std::nullopt;
        // With volume 7 and index 42, "Roads.shp" and "ROADS.SHP" both give "7:42/ROADS.SHP".
        // Using the folder's identity makes the key independent of how the path to the folder is
        // spelled.
        return *known->second + os::FoldedName(path.substr(os::FileNameStart(path)));
    }

private:
    std::map<std::string, bool> answers_;
    std::map<std::string, std::optional<std::string>> identities_;
};

} // namespace

std::vector<Clash> TargetClashes(const std::vector<PlannedSet>& sets) {
    std::vector<Clash> clashes;
    FoldingFolders folders;
    std::map<os::FileIdentity, std::string> sources;
    // The same by folded name, for targets in folders that ignore case: a volume
    // mounted through FUSE (exFAT) gives each spelling an identity of its own.
    std::map<std::string, std::string> foldedSources;
    for (const PlannedSet& set : sets) {
        // Each source file's identity from the one look that finds it.
        const ShapeSet source = ShapeSet::Source(set.sourceBase);
        const std::vector<std::string> names = source.files();
        for (std::size_t f = 0; f < names.size(); ++f) {
            const os::FileFacts* found = source.foundAt(f);
            if (!found || !found->record)
                continue;
            sources.emplace(found->record->identity, names[f]);
            if (const auto key = folders.foldedKey(names[f]))
                foldedSources.emplace(*key, names[f]);
        }
    }
    std::map<std::string, std::size_t> layers;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const PlannedSet& set = sets[i];
        const std::string layer = NormalLayer(ShapeSet::Target(set.targetBase).layer);
        const bool folds = folders.folds(layer);
        // Compared as the output folder compares names (ignoring case on Windows, and
        // on a FAT or exFAT stick or a Windows share anywhere).
        const auto [earlier, added] = layers.emplace(folds ? os::FoldedName(layer) : os::ComparableName(layer), i);
        if (!added)
            clashes.push_back(
                {i, sets[earlier->second].given + " と " + set.given + " は同じ名前 " + layer + " に書き込まれます"});
        for (const std::string& target : TargetFileNames(set.targetBase)) {
            const auto id = os::IdentityOf(target);
            if (!id)
                continue;
            const std::string* source = nullptr;
            if (const auto same = sources.find(*id); same != sources.end())
                source = &same->second;
            else if (const auto key = folds ? folders.foldedKey(target) : std::nullopt)
                if (const auto same = foldedSources.find(*key); same != foldedSources.end())
                    source = &same->second;
            if (source) {
                clashes.push_back(
                    {i, set.given + ": 出力 " + target + " が入力ファイル " + *source + " を上書きします"});
                break;
            }
        }
    }
    return clashes;
}

std::vector<std::string> ExistingTargetFiles(const std::string& targetBase) {
    std::vector<std::string> existing;
    for (const std::string& name : TargetFileNames(targetBase))
        if (os::NameTaken(name))
            existing.push_back(name);
    const std::string layer = ShapeSet::Target(targetBase).layer;
    for (const std::string& extension : OtherCaseExtensions(layer))
        existing.push_back(layer + extension);
    return existing;
}

std::string SetKey(const std::string& base) { return os::ComparableName(NormalLayer(SetBaseName(base))); }

std::vector<std::string> ShapeFilesIn(const std::string& folder, bool subfolders, std::string& error) {
    // ListFolder writes just to an empty `error`, so a message left from an earlier call would
    // hide this one's.
    error.clear();
    std::vector<std::string> files;
    ListFolder(os::NativePath(folder), subfolders, files, error);
    return files;
}

} // namespace korvel::batch

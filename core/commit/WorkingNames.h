#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// The names of the files a conversion works with beside its target set: the new
// files before they are moved into place, the earlier files kept while they are
// replaced, the journal of the replacement and the lock of the set.
//
// They are short and of fixed length ("~korvel-<16 hex digits>-new.shp"), so that
// every target name the system allows leaves room for them, and they carry no "."
// before the extension, which shapelib would cut off. The digits are a hash of the
// target's file name in upper case, so every run and every later recovery finds
// the same names for one set without searching the folder, whatever letter case
// it was given in: on a volume that ignores case "x" and "X" are one set, with one
// lock and one journal. (Where case tells sets apart, "x" and "X" share them all
// the same; the journal says which set it is about.)
class WorkingNames {
public:
    // `layer`: the set's name without extension, as ShapeSet gives it.
    explicit WorkingNames(const std::string& layer);

    // The names Korvel 0.1 gave the same set on Linux, hashed from the name as
    // spelled; nothing where they are these. A run of that version that died is
    // still recovered from them.
    std::optional<WorkingNames> spelledNames() const;
    // These working names for `name`, another letter case of this set's name: the
    // name a journal found here was written for.
    WorkingNames spelledAs(const std::string& name) const;

    const std::string& folder() const { return folder_; }
    // The set's file name without folder and extension.
    const std::string& name() const { return name_; }

    std::string finalFile(const std::string& extension) const { return layer_ + extension; }
    // The layer name of the new files, for shapelib.
    std::string newLayer() const { return prefix_ + "-new"; }
    std::string newFile(const std::string& extension) const { return newLayer() + extension; }
    std::string backupFile(const std::string& extension) const { return prefix_ + "-old" + extension; }
    std::string journalFile() const { return prefix_ + ".journal"; }
    std::string lockFile() const { return prefix_ + ".lock"; }
    // The record of a group commit whose first set this is (GroupRecord.h).
    std::string groupFile() const { return prefix_ + ".group"; }

    // Every working name a run may leave behind, the lock excepted; without
    // `otherCaseBackups`, those but the backups of earlier files in another letter
    // case, which are looked for spelling by spelling.
    std::vector<std::string> leftovers(bool otherCaseBackups = true) const;

private:
    WorkingNames(const std::string& layer, bool folded);

    std::string layer_;
    std::string folder_;
    std::string name_;
    std::string prefix_;
};

// The permission bits of the set's files (its geometry file's, else its index's or
// attribute file's), which its lock and journal take, so that whoever may write
// the set may also take its lock and play back its journal. Nothing for a set
// without files yet.
std::optional<std::uint32_t> SetPermissionBits(const WorkingNames& names);

} // namespace korvel

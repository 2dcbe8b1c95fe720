/*
 * Looks at a source set in a fixed order: recovery first, then finding its files, then opening
 * them for the type and record count. LookAtSource hands the result back by value, and
 * InspectSource turns it into list entries and TargetShapeType, or into run-log lines when the set
 * did not open.
 */
#include "InspectSource.h"

#include "ShapeTypes.h"
#include "commit/SetRecovery.h"
#include "os/FileSystem.h"
#include "shapefile/KeptSource.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"
#include "text/FailureReason.h"

namespace korvel {

SourceLook LookAtSource(const std::string& sourceBase, bool keepOpen) {
    SourceLook look;
    // Has to precede ShapeSet::Source, so that the files found are those recovery leaves behind. A
    // refusal returns with `set` still empty.
    if (const auto refusal = RecoverSet(SetBaseName(sourceBase))) {
        look.log = {"..cannot open " + sourceBase,
                    RecoveryRefusalReason(*refusal, ShapeSet::Target(sourceBase).shapeFile)};
        return look;
    }
    look.set = ShapeSet::Source(sourceBase);
    // Closed on return, before any list is touched, unless it is kept open: nothing
    // else can leave the file open.
    auto source = std::make_unique<ShapeReader>(look.set);
    if (!source->isOpen()) {
        look.log.push_back("..cannot open " + sourceBase);
        if (const auto& reason = source->failureReason())
            look.log.push_back(*reason);
        return look;
    }
    look.opened = true;
    look.shapeType = source->shapeType();
    look.recordCount = source->recordCount();
    if (!keepOpen)
        return look;
    // Kept only when the files opened are the ones the names had just before: as
    // the set was found.
    auto kept = std::make_shared<KeptSource>();
    kept->set = look.set;
    if (const os::FileFacts* shapeFile = look.set.foundAt(0))
        kept->shapeFile = shapeFile->record;
    if (const os::FileFacts* indexFile = look.set.foundAt(1))
        kept->indexFile = indexFile->record;
    // If a file changed meanwhile, `kept` stays null and the reader closes on return, yet `opened`
    // remains true: callers must test `kept` separately.
    if (kept->unchanged()) {
        kept->reader = std::move(source);
        look.kept = std::move(kept);
    }
    return look;
}

void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log) {
    const SourceLook look = LookAtSource(sourceBase);
    // Returning before the lists are cleared leaves the previous source's entries and
    // TargetShapeType as they were.
    if (!look.opened) {
        for (const std::string& line : look.log)
            log.append(line);
        return;
    }
    const std::int32_t shapeType = look.shapeType;

    sourceTypes.clear();
    if (const auto name = ShapeTypeName(shapeType))
        sourceTypes.add(*name);
    sourceTypes.selectFirst();

    targetTypes.clear();
    for (const std::string& name : TargetTypeNames(shapeType))
        targetTypes.add(name);
    // Without a target code for this type, TargetShapeType keeps its earlier value.
    if (const auto code = TargetTypeCode(shapeType))
        TargetShapeType = *code;
    targetTypes.selectFirst();
}

} // namespace korvel

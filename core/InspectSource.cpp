#include "InspectSource.h"

#include "ShapeTypes.h"
#include "commit/SetRecovery.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"
#include "text/FailureReason.h"

namespace korvel {

SourceLook LookAtSource(const std::string& sourceBase) {
    SourceLook look;
    if (const auto refusal = RecoverSet(SetBaseName(sourceBase))) {
        look.log = {"..cannot open " + sourceBase,
                    RecoveryRefusalReason(*refusal, ShapeSet::Target(sourceBase).shapeFile)};
        return look;
    }
    // Closed on return, before any list is touched: nothing can leave the file open.
    const ShapeReader source(ShapeSet::Source(sourceBase));
    if (!source.isOpen()) {
        look.log.push_back("..cannot open " + sourceBase);
        if (const auto& reason = source.failureReason())
            look.log.push_back(*reason);
        return look;
    }
    look.opened = true;
    look.shapeType = source.shapeType();
    look.recordCount = source.recordCount();
    return look;
}

void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log) {
    const SourceLook look = LookAtSource(sourceBase);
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
    if (const auto code = TargetTypeCode(shapeType))
        TargetShapeType = *code;
    targetTypes.selectFirst();
}

} // namespace korvel

#include "InspectSource.h"

#include "ShapeTypes.h"
#include "commit/SetRecovery.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"
#include "text/FailureReason.h"

namespace korvel {

void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log) {
    std::int32_t shapeType = SHPT_NULL;
    if (const auto refusal = RecoverSet(SetBaseName(sourceBase))) {
        log.append("..cannot open " + sourceBase);
        log.append(RecoveryRefusalReason(*refusal, ShapeSet::Target(sourceBase).shapeFile));
        return;
    }
    {
        // Closed before any list is touched: nothing below can leave the file open.
        ShapeReader source(ShapeSet::Source(sourceBase));
        if (!source.isOpen()) {
            log.append("..cannot open " + sourceBase);
            if (const auto& reason = source.failureReason())
                log.append(*reason);
            return;
        }
        shapeType = source.shapeType();
    }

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

#include "InspectSource.h"

#include "ShapeTypes.h"
#include "commit/SetRecovery.h"
#include "shapefile/ShapeReader.h"
#include "shapefile/ShapeSet.h"
#include "text/FailureReason.h"

namespace korvel {

SourceRead ReadSource(const std::string& sourceBase) {
    SourceRead read;
    if (const auto refusal = RecoverSet(SetBaseName(sourceBase))) {
        read.log.push_back("..cannot open " + sourceBase);
        read.log.push_back(RecoveryRefusalReason(*refusal, ShapeSet::Target(sourceBase).shapeFile));
        return read;
    }
    const ShapeReader source(ShapeSet::Source(sourceBase));
    if (!source.isOpen()) {
        read.log.push_back("..cannot open " + sourceBase);
        if (const auto& reason = source.failureReason())
            read.log.push_back(*reason);
        return read;
    }
    read.opened = true;
    read.shapeType = source.shapeType();
    read.recordCount = source.recordCount();
    return read;
}

void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes, RunLog& log) {
    // Closed before any list is touched: nothing below can leave the file open.
    const SourceRead read = ReadSource(sourceBase);
    if (!read.opened) {
        for (const std::string& line : read.log)
            log.append(line);
        return;
    }
    const std::int32_t shapeType = read.shapeType;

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

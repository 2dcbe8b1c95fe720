#include "InspectSource.h"

#include <shapefil.h>

#include "IndexCheck.h"
#include "ShapeTypes.h"

namespace korvel {

void InspectSource(const std::string& sourceBase, TypeList& sourceTypes, TypeList& targetTypes,
                   RunLog& log) {
    SHPHandle source = IndexClaimFitsFile(sourceBase) ? SHPOpen(sourceBase.c_str(), "rb") : nullptr;
    if (!source) {
        log.append("..cannot open " + sourceBase);
        return;
    }
    int recordCount = 0;
    int shapeType = 0;
    double lower[4];
    double upper[4];
    SHPGetInfo(source, &recordCount, &shapeType, lower, upper);
    // Closed before any list is touched: nothing below can leave the file open.
    SHPClose(source);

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

#include "ConvertShapeFile.h"

#include <shapefil.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AttributeFile.h"
#include "BaseName.h"
#include "RecordFit.h"
#include "SameFile.h"
#include "ShapeFileIo.h"
#include "ShapeTypes.h"
#include "TemporaryTarget.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

// Lines naming single unreadable records stop after this many; the total is
// still given in the last line.
constexpr int kMaxUnreadableLines = 10;

struct ObjectDeleter {
    void operator()(SHPObject* o) const { SHPDestroyObject(o); }
};
using Object = std::unique_ptr<SHPObject, ObjectDeleter>;

std::string TypeText(std::int32_t code) {
    if (auto name = ShapeTypeName(code))
        return *name;
    return std::to_string(code);
}

Object NullRecord() { return Object(SHPCreateSimpleObject(SHPT_NULL, 0, nullptr, nullptr, nullptr)); }

} // namespace

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log) {
    ShapeFileIo sourceIo;
    SHPHandle source = SHPOpenLL(sourceBase.c_str(), "rb", sourceIo.hooks());
    if (!source) {
        log.append("..cannot open " + sourceBase);
        return;
    }
    int recordCount = 0;
    int sourceType = 0;
    double lower[4];
    double upper[4];
    SHPGetInfo(source, &recordCount, &sourceType, lower, upper);

    const std::int32_t target = TargetShapeType;
    if (!IsTargetTypeOf(sourceType, target)) {
        SHPClose(source);
        log.append("入力ファイルのタイプ " + TypeText(sourceType) + " を " + TypeText(target) +
                   " に変換することはできません");
        return;
    }

    // Nothing may be created or replaced over a file that is being read.
    const std::string sourceAttributes = FindAttributeFile(sourceBase);
    TemporaryTarget files(targetBase);
    std::vector<std::string> sourceFiles = sourceIo.openedPaths();
    sourceFiles.push_back(sourceAttributes);
    if (auto shared = FirstSharedFile(sourceFiles, {files.finalShapeFile(), files.finalIndexFile(),
                                                    files.finalAttributeFile()})) {
        SHPClose(source);
        log.append("出力ファイルが入力ファイルと同じです: " + *shared);
        return;
    }

    // A name without a file part ("" or a folder) would make hidden ".shp" files.
    ShapeFileIo targetIo;
    SHPHandle output = nullptr;
    if (fs::path(files.finalShapeFile()).filename() != ".shp")
        output = SHPCreateLL(files.layer().c_str(), target, targetIo.hooks());
    if (!output) {
        SHPClose(source);
        log.append("..cannot create " + targetBase);
        return;
    }

    log.append("処理中.." + std::to_string(recordCount) + "件");

    int unreadable = 0;
    bool writeFailed = false;
    for (int i = 0; i < recordCount; ++i) {
        Object record(SHPReadObject(source, i));
        if (!record) {
            // Keep the records aligned with the attribute table's rows.
            ++unreadable;
            if (unreadable <= kMaxUnreadableLines)
                log.append("レコード " + std::to_string(i) + " を読み込めません（空のレコードを書き込みました）");
            if (unreadable == kMaxUnreadableLines + 1)
                log.append("（これ以降の読み込めないレコードは表示しません）");
            record = NullRecord();
        } else if (CanCarry(*record, target)) {
            record->nSHPType = target;
        } else {
            record = NullRecord();
        }
        if (!record || SHPWriteObject(output, -1, record.get()) < 0 || targetIo.failed()) {
            writeFailed = true;
            break;
        }
    }

    SHPClose(source);
    SHPClose(output);
    if (writeFailed || targetIo.failed()) {
        log.append("..cannot write " + targetBase);
        return;
    }

    CopyAttributeFile(sourceAttributes, files.attributeFile(), files.finalAttributeFile());
    files.commit();

    if (unreadable > 0)
        log.append("終了: 読み込めないレコード " + std::to_string(unreadable) + " 件を空のレコードにしました");
    else
        log.append("正常終了");
}

} // namespace korvel

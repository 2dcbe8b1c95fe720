#include "ConvertShapeFile.h"

#include <shapefil.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AttributeFile.h"
#include "BaseName.h"
#include "RecordFit.h"
#include "SameFile.h"
#include "IndexCheck.h"
#include "ShapeFileIo.h"
#include "ShapeTypes.h"
#include "TemporaryTarget.h"

namespace korvel {

namespace fs = std::filesystem;

namespace {

const char* const kCancelledLine = "変換を中止しました（出力ファイルは作成していません）";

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


struct HandleCloser {
    void operator()(SHPInfo* h) const { SHPClose(h); }
};
// Declared after the ShapeFileIo its files report to, so it closes first.
using Handle = std::unique_ptr<SHPInfo, HandleCloser>;

// Asks for progress about every kProgressIntervalMs; a clock read per record
// would cost more than the record on small point files.
class ProgressClock {
public:
    explicit ProgressClock(ConversionProgress* progress) : progress_(progress) {}

    bool keepGoing(int done, int total) {
        if (!progress_ || (++calls_ & 0xFF) != 0)
            return true;
        return timed(done, total);
    }
    // Asks when the interval has passed since the last question.
    bool timed(int done, int total) {
        if (!progress_)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(kProgressIntervalMs))
            return true;
        last_ = now;
        return progress_->advance(done, total);
    }
    bool finalStep(int total) {
        last_ = std::chrono::steady_clock::now();
        return !progress_ || progress_->advance(total, total);
    }

private:
    ConversionProgress* progress_;
    unsigned calls_ = 0;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log) {
    ConvertShapeFile(sourceBase, targetBase, log, nullptr);
}

void ConvertShapeFile(const std::string& sourceBase, const std::string& targetBase, RunLog& log,
                      ConversionProgress* progress) {
    ShapeFileIo sourceIo;
    Handle source;
    if (IndexClaimFitsFile(sourceBase))
        source.reset(SHPOpenLL(sourceBase.c_str(), "rb", sourceIo.hooks()));
    if (!source) {
        log.append("..cannot open " + sourceBase);
        return;
    }
    int recordCount = 0;
    int sourceType = 0;
    double lower[4];
    double upper[4];
    SHPGetInfo(source.get(), &recordCount, &sourceType, lower, upper);
    const std::int32_t target = TargetShapeType;
    // Records then arrive in one object that the handle keeps and reuses: no
    // allocation per record. In that mode shapelib leaves the Z and M arrays of a
    // record without them unset, which only a 2-D target can do without (CanCarry).
    const bool pointSource =
        sourceType == SHPT_POINT || sourceType == SHPT_POINTZ || sourceType == SHPT_POINTM;
    if (pointSource || IsPlainType(target))
        SHPSetFastModeReadObject(source.get(), 1);

    if (!IsTargetTypeOf(sourceType, target)) {
        log.append("入力ファイルのタイプ " + TypeText(sourceType) + " を " + TypeText(target) +
                   " に変換することはできません");
        return;
    }

    // Nothing may be created or replaced over a file that is being read.
    const std::string sourceAttributes = FindAttributeFile(sourceBase);
    TemporaryTarget files(targetBase);
    std::vector<std::string> sourceFiles = sourceIo.openedPaths();
    std::vector<std::string> targetFiles{files.finalShapeFile(), files.finalIndexFile(),
                                         files.finalAttributeFile()};
    sourceFiles.push_back(sourceAttributes);
    std::vector<std::pair<std::string, std::string>> sidecars; // extension, source file
    for (const std::string& extension : kSidecarExtensions) {
        if (auto found = FindSidecarFile(sourceBase, extension)) {
            sidecars.emplace_back(extension, *found);
            sourceFiles.push_back(*found);
            targetFiles.push_back(files.finalFile(extension));
        }
    }
    if (auto shared = FirstSharedFile(sourceFiles, targetFiles)) {
        log.append("出力ファイルが入力ファイルと同じです: " + *shared);
        return;
    }

    // A name without a file part ("" or a folder) would make hidden ".shp" files.
    ShapeFileIo targetIo;
    Handle output;
    if (fs::path(files.finalShapeFile()).filename() != ".shp")
        output.reset(SHPCreateLL(files.layer().c_str(), target, targetIo.hooks()));
    if (!output) {
        log.append("..cannot create " + targetBase);
        return;
    }

    log.append("処理中.." + std::to_string(recordCount) + "件");

    ProgressClock clock(progress);
    int unreadable = 0;
    bool writeFailed = false;
    bool cancelled = false;
    for (int i = 0; i < recordCount; ++i) {
        if (!clock.keepGoing(i, recordCount)) {
            cancelled = true;
            break;
        }
        Object record(SHPReadObject(source.get(), i));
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
        if (!record || SHPWriteObject(output.get(), -1, record.get()) < 0 || targetIo.failed()) {
            writeFailed = true;
            break;
        }
    }

    source.reset();
    output.reset();
    if (cancelled) {
        log.append(kCancelledLine);
        return;
    }
    if (writeFailed || targetIo.failed()) {
        log.append("..cannot write " + targetBase);
        return;
    }
    if (!clock.finalStep(recordCount)) {
        log.append(kCancelledLine);
        return;
    }

    auto keepGoing = [&] { return clock.timed(recordCount, recordCount); };
    if (!CopyAttributeFile(sourceAttributes, files.attributeFile(), files.finalAttributeFile(),
                           progress ? keepGoing : std::function<bool()>{})) {
        log.append(kCancelledLine);
        return;
    }
    for (const auto& [extension, from] : sidecars) {
        files.addSidecar(extension);
        CopyAttributeFile(from, files.temporaryFile(extension), files.finalFile(extension));
    }
    files.commit();

    if (unreadable > 0)
        log.append("終了: 読み込めないレコード " + std::to_string(unreadable) + " 件を空のレコードにしました");
    else
        log.append("正常終了");
}

} // namespace korvel

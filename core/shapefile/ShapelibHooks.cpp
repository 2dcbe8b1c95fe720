#include "shapefile/ShapelibHooks.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/BufferedFile.h"
#include "io/FileCopy.h"
#include "os/FileSystem.h"
#include "text/FailureReason.h"

namespace korvel {

namespace {

// The hooks shapelib 1.5 calls carry no pointer of ours, so the instance that
// files opened now report to is found here. shapelib 1.6 adds SAHooks::pvUserData
// and hands it to FOpen and Remove: there Open can take its owner from that
// argument, but Error still gets none and keeps needing this.
thread_local ShapelibHooks* current = nullptr;

// For functions that the calls into the hooks reach only on their way out of the
// ordinary: kept out of line, so that those calls stay short (shapelib makes
// several per record).
#if defined(__GNUC__)
#define KORVEL_RARELY_CALLED __attribute__((noinline, cold))
#elif defined(_MSC_VER)
#define KORVEL_RARELY_CALLED __declspec(noinline)
#else
#define KORVEL_RARELY_CALLED
#endif

struct HookedFile;
KORVEL_RARELY_CALLED void PassOnFailure(HookedFile& f);

// What shapelib holds as an SAFile.
struct HookedFile {
    std::unique_ptr<BufferedFile> file;
    ShapelibHooks* owner;
    std::string path;
    std::FILE* source = nullptr; // a source's stream, watched for writes by others

    // Passes a failure on at the call that met it. The owner keeps only the
    // first, so passing it again later changes nothing.
    void report() {
        if (file->failed())
            PassOnFailure(*this);
    }
};

void PassOnFailure(HookedFile& f) {
    if (f.owner)
        f.owner->recordFailure(f.file->error(), f.path);
}

HookedFile& Cast(SAFile file) { return *reinterpret_cast<HookedFile*>(file); }

SAFile Open(const char* path, const char* access) {
    const std::size_t capacity = current ? current->bufferSize() : ShapelibHooks::kDefaultBufferSize;
    std::unique_ptr<BufferedFile> file;
    std::FILE* source = nullptr;
    if (current && current->regularFilesOnly()) {
        if (std::FILE* fp = os::OpenRegularFile(path, access)) {
            source = fp;
            file = std::make_unique<BufferedFile>(fp, capacity, BufferedFile::Overlap::Background);
        }
    } else if (current && current->newFilesOnly()) {
        // shapelib creates a file with "wb" and opens it again with "r+b".
        if (std::FILE* fp = access[0] == 'w' ? os::CreateNewFile(path, access) : os::OpenOwnFile(path, access))
            file = std::make_unique<BufferedFile>(fp, capacity, BufferedFile::Overlap::Background);
    } else {
        file = BufferedFile::open(path, access, capacity, BufferedFile::Overlap::Background);
    }
    if (!file) {
        if (current)
            current->recordOpenFailure(path, errno);
        return nullptr;
    }
    if (current)
        current->recordOpened(path, source);
    return reinterpret_cast<SAFile>(new HookedFile{std::move(file), current, path, source});
}

KORVEL_RARELY_CALLED SAOffset ReadSlowly(void* p, SAOffset size, SAOffset count, HookedFile& f) {
    const std::size_t n = f.file->read(p, size, count);
    f.report();
    return static_cast<SAOffset>(n);
}

KORVEL_RARELY_CALLED SAOffset WriteSlowly(void* p, SAOffset size, SAOffset count, HookedFile& f) {
    const std::size_t n = f.file->write(p, size, count);
    f.report();
    return static_cast<SAOffset>(n);
}

// A record read or appended within the buffer returns at once; anything else goes
// out of line.
SAOffset Read(void* p, SAOffset size, SAOffset count, SAFile file) {
    HookedFile& f = Cast(file);
    if (f.file->readFromBuffer(p, size, count))
        return count;
    return ReadSlowly(p, size, count, f);
}

SAOffset Write(void* p, SAOffset size, SAOffset count, SAFile file) {
    HookedFile& f = Cast(file);
    if (f.file->writeToBuffer(p, size, count))
        return count;
    return WriteSlowly(p, size, count, f);
}

SAOffset Seek(SAFile file, SAOffset offset, int whence) {
    // Offsets from the current position or the end may be negative; SAOffset
    // carries them as unsigned values of the same width.
    const std::int64_t delta =
        whence == SEEK_SET ? static_cast<std::int64_t>(offset) : static_cast<std::int64_t>(static_cast<long>(offset));
    HookedFile& f = Cast(file);
    const bool ok = f.file->seek(delta, whence);
    f.report();
    return ok ? 0 : static_cast<SAOffset>(-1);
}

SAOffset Tell(SAFile file) { return static_cast<SAOffset>(Cast(file).file->tell()); }

int Flush(SAFile file) {
    HookedFile& f = Cast(file);
    const bool ok = f.file->flush();
    f.report();
    return ok ? 0 : EOF;
}

int Close(SAFile file) {
    HookedFile* f = &Cast(file);
    if (f->owner && f->source)
        f->owner->recordClosing(f->source);
    const bool ok = f->file->close();
    f->report();
    delete f;
    return ok ? 0 : EOF;
}

int Remove(const char* path) { return os::RemoveFile(path) ? -1 : 0; }

void Error(const char* message) {
    if (current)
        current->recordMessage(message);
}

double Atof(const char* text) { return std::atof(text); }

} // namespace

ShapelibHooks::ShapelibHooks(std::size_t bufferSize, Files files)
    : previous_(current), bufferSize_(bufferSize), files_(files) {
    hooks_.FOpen = Open;
    hooks_.FRead = Read;
    hooks_.FWrite = Write;
    hooks_.FSeek = Seek;
    hooks_.FTell = Tell;
    hooks_.FFlush = Flush;
    hooks_.FClose = Close;
    hooks_.Remove = Remove;
    hooks_.Error = Error;
    hooks_.Atof = Atof;
    current = this;
}

ShapelibHooks::~ShapelibHooks() {
    // Usually the newest of its thread. One that lives longer (a source kept open
    // for the conversion that follows its look) may go after newer ones: it leaves
    // the chain where it stands, and the newest stays the current one.
    if (current == this) {
        current = previous_;
        return;
    }
    for (ShapelibHooks* newer = current; newer; newer = newer->previous_)
        if (newer->previous_ == this) {
            newer->previous_ = previous_;
            return;
        }
}

void ShapelibHooks::recordFailure(int errorNumber, const std::string& path) {
    if (failed_)
        return;
    failed_ = true;
    error_ = errorNumber != 0 ? errorNumber : EIO;
    failedPath_ = path;
}

std::optional<std::string> ShapelibHooks::writtenSinceOpened() const {
    if (written_)
        return written_;
    for (const Record& record : records_)
        if (WrittenSince(record.fp, record.atOpen))
            return record.path;
    return std::nullopt;
}

void ShapelibHooks::recordClosing(std::FILE* fp) {
    for (auto it = records_.begin(); it != records_.end(); ++it)
        if (it->fp == fp) {
            if (!written_ && WrittenSince(fp, it->atOpen))
                written_ = it->path;
            records_.erase(it);
            return;
        }
}

void ShapelibHooks::recordOpened(const char* path, std::FILE* fp) {
    opened_.emplace_back(path);
    if (fp)
        if (const auto record = os::RecordOfOpen(fp))
            records_.push_back({path, fp, *record});
    openError_ = 0;
    openFailedPath_.clear();
}

void ShapelibHooks::recordOpenFailure(const char* path, int errorNumber) {
    // The first of a row of failures: ".shp" rather than the ".SHP" tried after it.
    if (openError_ != 0)
        return;
    openError_ = errorNumber != 0 ? errorNumber : EIO;
    openFailedPath_ = path;
}

void PrefillShapelibFile(SAFile file, std::uint64_t end) {
    if (file)
        Cast(file).file->prefill(end);
}

std::optional<std::string> ShapeFileFailureReason(const ShapelibHooks& io,
                                                  const std::function<std::string(const std::string&)>& shown) {
    if (io.failed())
        return FailureReason(io.error(), shown(io.failedPath()));
    if (IsShapeSizeLimitMessage(io.lastMessage())) {
        for (const std::string& path : io.openedPaths())
            if (os::NativePath(path).extension() == ".shp")
                return ShapeSizeLimitReason(shown(path));
        return ShapeSizeLimitReason(shown(io.openedPaths().empty() ? std::string() : io.openedPaths().front()));
    }
    // A name in the way of a new file is named as it is: the user has to find it.
    if (io.openError() == EEXIST)
        return FailureReason(io.openError(), io.openFailedPath());
    if (io.openError() != 0)
        return FailureReason(io.openError(), shown(io.openFailedPath()));
    return std::nullopt;
}

} // namespace korvel

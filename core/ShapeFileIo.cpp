#include "ShapeFileIo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace korvel {

namespace {

thread_local ShapeFileIo* current = nullptr;

struct HookedFile {
    std::FILE* fp;
    ShapeFileIo* owner;
};

HookedFile* Cast(SAFile file) { return reinterpret_cast<HookedFile*>(file); }

void Fail(HookedFile* f) {
    if (f->owner)
        f->owner->recordFailure(errno);
}

SAFile Open(const char* path, const char* access) {
    std::FILE* fp = std::fopen(path, access);
    if (!fp)
        return nullptr;
    auto* f = new HookedFile{fp, current};
    if (f->owner)
        f->owner->recordOpened(path);
    return reinterpret_cast<SAFile>(f);
}

SAOffset Read(void* p, SAOffset size, SAOffset count, SAFile file) {
    HookedFile* f = Cast(file);
    errno = 0;
    const std::size_t n = std::fread(p, size, count, f->fp);
    if (n != count && std::ferror(f->fp))
        Fail(f);
    return n;
}

SAOffset Write(void* p, SAOffset size, SAOffset count, SAFile file) {
    HookedFile* f = Cast(file);
    errno = 0;
    const std::size_t n = std::fwrite(p, size, count, f->fp);
    if (n != count)
        Fail(f);
    return n;
}

SAOffset Seek(SAFile file, SAOffset offset, int whence) {
    HookedFile* f = Cast(file);
    errno = 0;
    // shapelib hands offsets up to 4 GB as unsigned; off_t holds them.
    const int rc = fseeko(f->fp, static_cast<off_t>(offset), whence);
    if (rc != 0)
        Fail(f);
    return static_cast<SAOffset>(rc);
}

SAOffset Tell(SAFile file) { return static_cast<SAOffset>(ftello(Cast(file)->fp)); }

int Flush(SAFile file) {
    HookedFile* f = Cast(file);
    errno = 0;
    const int rc = std::fflush(f->fp);
    if (rc != 0)
        Fail(f);
    return rc;
}

int Close(SAFile file) {
    HookedFile* f = Cast(file);
    errno = 0;
    const int rc = std::fclose(f->fp);
    if (rc != 0)
        Fail(f);
    delete f;
    return rc;
}

int Remove(const char* path) { return std::remove(path); }

void Error(const char* message) {
    if (current)
        current->recordMessage(message);
}

double Atof(const char* text) { return std::atof(text); }

} // namespace

ShapeFileIo::ShapeFileIo() : previous_(current) {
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

ShapeFileIo::~ShapeFileIo() { current = previous_; }

void ShapeFileIo::recordFailure(int errorNumber) {
    if (failed_)
        return;
    failed_ = true;
    error_ = errorNumber != 0 ? errorNumber : EIO;
}

} // namespace korvel

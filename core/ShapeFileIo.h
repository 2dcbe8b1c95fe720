#pragma once

#include <shapefil.h>

#include <string>
#include <vector>

namespace korvel {

// File hooks for shapelib that do not lose errors. shapelib's own SHPClose and
// SHPWriteHeader return nothing, so a failed write, flush or close would otherwise
// go unnoticed; these hooks remember the first failure and its errno.
//
// While an instance lives it is the current one of its thread: every file that
// shapelib opens through hooks() reports to it. Create it before SHPOpenLL /
// SHPCreateLL and keep it until after SHPClose.
class ShapeFileIo {
public:
    ShapeFileIo();
    ~ShapeFileIo();
    ShapeFileIo(const ShapeFileIo&) = delete;
    ShapeFileIo& operator=(const ShapeFileIo&) = delete;

    SAHooks* hooks() { return &hooks_; }

    // True once any read, write, seek, flush or close through these hooks failed.
    bool failed() const { return failed_; }
    // errno of the first failure (EIO when the system gave none).
    int error() const { return error_; }
    // The paths shapelib opened successfully, in order.
    const std::vector<std::string>& openedPaths() const { return opened_; }
    // The last message shapelib reported through the hooks.
    const std::string& lastMessage() const { return message_; }

    // Called by the hooks.
    void recordFailure(int errorNumber);
    void recordOpened(const char* path) { opened_.emplace_back(path); }
    void recordMessage(const char* message) { message_ = message ? message : ""; }

private:
    SAHooks hooks_{};
    ShapeFileIo* previous_ = nullptr;
    bool failed_ = false;
    int error_ = 0;
    std::vector<std::string> opened_;
    std::string message_;
};

} // namespace korvel

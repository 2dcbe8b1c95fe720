#pragma once

#include <string>
#include <system_error>

namespace korvel {

struct RecoveryRefusal;

// The run log says that a file could not be opened, created or written in lines
// that never change ("..cannot open X", "..cannot create X", "..cannot write X"):
// scripts look for them. The line after one of them says why, in Japanese: the
// functions here make it.

// From the errno of the failing call and the file it was about, named as the user
// knows it (a file written under a temporary name goes by its final name).
std::string FailureReason(int errnoValue, const std::string& fileName);
// The same from the system's error code (a Win32 error on Windows).
std::string FailureReason(const std::error_code& code, const std::string& fileName);

// Why a set whose dead run's journal could not be played back is refused, for
// the set's geometry file `fileName`.
std::string RecoveryRefusalReason(const RecoveryRefusal& refusal, const std::string& fileName);

// A shape file cannot grow past 4 GiB: its offsets are 32-bit counts of 16-bit
// words, and shapelib refuses the record that would cross the limit.
std::string ShapeSizeLimitReason(const std::string& fileName);

// Whether shapelib's message is its refusal of a record that would take a shape
// file past that limit.
bool IsShapeSizeLimitMessage(const std::string& message);

} // namespace korvel

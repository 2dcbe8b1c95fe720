#pragma once

#include <string>
#include <system_error>

namespace korvel {

// The run log says that a file could not be opened, created or written in lines
// that never change ("..cannot open X", "..cannot create X", "..cannot write X"):
// scripts look for them. The line after one of them says why, in Japanese: the
// functions here make it.

// From the errno of the failing call and the file it was about, named as the user
// knows it (a file written under a temporary name goes by its final name).
std::string FailureReason(int errnoValue, const std::string& fileName);
// The same from the system's error code (a Win32 error on Windows).
std::string FailureReason(const std::error_code& code, const std::string& fileName);

// Why a source of type `sourceType` cannot become `targetType` (their names, or
// codes without one), and whether a run-log line is that refusal.
std::string TypeRefusalReason(const std::string& sourceType, const std::string& targetType);
bool IsTypeRefusalReason(const std::string& line);

// Why a target cannot be created: the folder that `targetBase` names is not there
// (`folder` as the user wrote it), or the name holds no file name at all (empty,
// or a folder's name).
std::string MissingTargetFolderReason(const std::string& folder);
std::string NamelessTargetReason(const std::string& targetBase);

// A shape file cannot grow past 4 GiB: its offsets are 32-bit counts of 16-bit
// words, and shapelib refuses the record that would cross the limit.
std::string ShapeSizeLimitReason(const std::string& fileName);

// Whether shapelib's message is its refusal of a record that would take a shape
// file past that limit.
bool IsShapeSizeLimitMessage(const std::string& message);

} // namespace korvel

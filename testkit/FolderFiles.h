#pragma once

// What a folder holds, file by file, for comparing whole folders before and after.

#include <map>
#include <string>

#include "TempDir.h"

namespace korvel::test {

using Files = std::map<std::string, std::string>; // name -> bytes

// Every file of the folder whose name does not start with `skipped` (the sources
// of a test, say); anything not a regular file as "<not a file>".
Files FilesOf(const TempDir& dir, const std::string& skipped);
// The same without the working files Korvel makes beside a set ("~korvel-...").
Files SetFilesOf(const TempDir& dir, const std::string& skipped);
// "name (N bytes) ..." for a failure message.
std::string Describe(const Files& files);

} // namespace korvel::test

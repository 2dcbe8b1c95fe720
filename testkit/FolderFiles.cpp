/*
 * Reads a folder into a map of names and bytes, so that two states of it can be compared as
 * values.
 */
#include "FolderFiles.h"

#include <filesystem>

#include "Bytes.h"

namespace korvel::test {

Files FilesOf(const TempDir& dir, const std::string& skipped) {
    Files files;
    for (const std::string& name : dir.list())
        if (name.rfind(skipped, 0) != 0)
            files[name] = std::filesystem::is_regular_file(dir / name) ? ReadBytes(dir / name) : "<not a file>";
    return files;
}

Files SetFilesOf(const TempDir& dir, const std::string& skipped) {
    Files files = FilesOf(dir, skipped);
    std::erase_if(files, [](const auto& file) { return file.first.rfind("~korvel-", 0) == 0; });
    return files;
}

std::string Describe(const Files& files) {
    std::string text;
    for (const auto& [name, bytes] : files)
        text += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    return text;
}

} // namespace korvel::test

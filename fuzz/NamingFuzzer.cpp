// libFuzzer target: the naming rules against shapelib. The input is a name a user
// gives for a target (any bytes but "/" and NUL) and the locale it is given in
// (UTF-8, Shift-JIS, EUC-JP, GB18030, whose locales are made at start-up with
// localedef into a temporary folder, as the tests make theirs).
//
// What must hold whatever the name:
// - the set's name, its working names, journal and lock are files of the folder
//   the name was given in, and no working name is a name of the set;
// - every file of the set names the set again (SetBaseName of each is the set);
// - the files shapelib creates for the set's name (SHPCreate, DBFCreate) are
//   exactly the set's .shp, .shx and .dbf, and those it creates for the working
//   layer exactly the new files' names; shapelib opens the set by that name;
// - the set found as a source is those same files.

#include <shapefil.h>

#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "Violation.h"
#include "commit/WorkingNames.h"
#include "os/FileSystem.h"
#include "shapefile/PathExtension.h"
#include "shapefile/ShapeSet.h"

namespace fs = std::filesystem;
using korvel::fuzz::Violated;

namespace {

std::vector<std::string> g_locales{"C.UTF-8"};
fs::path g_localeFolder;

std::set<std::string> Listed(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string NameIn(const std::string& path, const std::string& folder) {
    if (path.rfind(folder, 0) != 0 || korvel::os::FileNameStart(path) != folder.size())
        Violated("not a file of " + folder + ": " + path);
    return path.substr(folder.size());
}

// Creates the layer's files through shapelib as Korvel's writer names them; false
// where the system takes no such name (too long).
bool CreateThroughShapelib(const std::string& layer) {
    const std::string name = korvel::ShapelibName(layer);
    SHPHandle shapes = SHPCreate(name.c_str(), SHPT_POINT);
    if (!shapes)
        return false;
    SHPClose(shapes);
    DBFHandle table = DBFCreate(name.c_str());
    if (!table)
        return false;
    DBFAddField(table, "ID", FTInteger, 4, 0);
    DBFClose(table);
    return true;
}

void ExpectFiles(const fs::path& folder, const std::set<std::string>& expected, const std::string& what) {
    const std::set<std::string> found = Listed(folder);
    if (found != expected) {
        std::string text;
        for (const std::string& name : found)
            text += " [" + name + "]";
        Violated("shapelib made other files for " + what + " than Korvel names:" + text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvel-locales-XXXXXX";
    if (!::mkdtemp(pattern))
        return 0;
    g_localeFolder = pattern;
    const struct {
        const char* name;
        const char* source;
        const char* charmap;
    } made[] = {{"ja_JP.SJIS", "ja_JP", "SHIFT_JIS"},
                {"ja_JP.EUC-JP", "ja_JP", "EUC-JP"},
                {"zh_CN.GB18030", "zh_CN", "GB18030"}};
    ::setenv("LOCPATH", pattern, 1);
    for (const auto& locale : made) {
        const std::string command = std::string("localedef -c --no-warnings=ascii -i ") + locale.source + " -f " +
                                    locale.charmap + " '" + pattern + "/" + locale.name + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0 && std::setlocale(LC_CTYPE, locale.name))
            g_locales.push_back(locale.name);
        else
            std::fprintf(stderr, "korvel naming fuzzer: no %s locale here (localedef failed)\n", locale.name);
    }
    std::setlocale(LC_CTYPE, "C");
    std::atexit([] { fs::remove_all(g_localeFolder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 120)
        return 0;
    const std::string given(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (given.find('/') != std::string::npos || given.find('\0') != std::string::npos || given == "." || given == "..")
        return 0;
    const korvel::test::RestoreLocale restore;
    std::setlocale(LC_CTYPE, g_locales[data[0] % g_locales.size()].c_str());

    const korvel::test::TempDir dir;
    const std::string folder = dir / "";
    const std::string base = korvel::ChosenBaseName(folder + given);
    const korvel::ShapeSet target = korvel::ShapeSet::Target(base);
    const std::string name = NameIn(target.layer, folder);
    if (name.empty())
        return 0; // the name was a bare extension: the set is refused before anything is made
    for (const std::string* file : {&target.shapeFile, &target.indexFile, &target.attributeFile})
        if (korvel::SetBaseName(*file) != target.layer)
            Violated("the file " + *file + " names another set than " + target.layer);

    const korvel::WorkingNames names(target.layer);
    std::vector<std::string> working = names.leftovers();
    working.push_back(names.lockFile());
    const std::set<std::string> finals{NameIn(target.shapeFile, folder),
                                       NameIn(target.indexFile, folder),
                                       NameIn(target.attributeFile, folder),
                                       name + ".prj",
                                       name + ".cpg",
                                       name + ".sbn",
                                       name + ".sbx",
                                       name + ".qix"};
    for (const std::string& file : working)
        if (finals.count(NameIn(file, folder)) != 0)
            Violated("a working name is a name of the set: " + file);

    if (!CreateThroughShapelib(target.layer))
        return 0;
    ExpectFiles(
        dir.path(),
        {NameIn(target.shapeFile, folder), NameIn(target.indexFile, folder), NameIn(target.attributeFile, folder)},
        "the set");
    SHPHandle opened = SHPOpen(korvel::ShapelibName(target.layer).c_str(), "rb");
    DBFHandle table = DBFOpen(korvel::ShapelibName(target.layer).c_str(), "rb");
    if (!opened || !table)
        Violated("shapelib does not open the set it made: " + target.layer);
    SHPClose(opened);
    DBFClose(table);
    const korvel::ShapeSet source = korvel::ShapeSet::Source(base);
    if (source.shapeFile != target.shapeFile || source.indexFile != target.indexFile ||
        source.attributeFile != target.attributeFile)
        Violated("the set as a source is other files: " + source.shapeFile + " " + source.attributeFile);

    if (!CreateThroughShapelib(names.newLayer()))
        Violated("shapelib takes the set's name but not its working layer: " + names.newLayer());
    ExpectFiles(dir.path(),
                {NameIn(target.shapeFile, folder), NameIn(target.indexFile, folder),
                 NameIn(target.attributeFile, folder), NameIn(names.newFile(".shp"), folder),
                 NameIn(names.newFile(".shx"), folder), NameIn(names.newFile(".dbf"), folder)},
                "the working layer");
    return 0;
}

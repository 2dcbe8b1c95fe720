// Writes the fuzz target's seed corpus: small valid shape sets of every shape type,
// made through shapelib, each in the fuzz input framing of FuzzInput.h.
//
//   korvel_fuzz_corpus <output folder>

#include <shapefil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "FuzzInput.h"
#include "ShapeTypes.h"

namespace fs = std::filesystem;
using namespace korvel::fuzz;

namespace {

// The four vectors run in parallel, one entry a vertex. MakeShapeSet appends each of them whole to
// the shape's arrays, so unequal lengths in one part would shift the coordinates of the parts
// after it.
struct Part {
    int type; // SHPP_*; only multipatches look at it
    std::vector<double> x, y, z, m;
};

// One record; no parts means a null record.
using Record = std::vector<Part>;

// x rises by 1 a vertex while y zigzags, so that three vertices do not fall on one line.
// MakePart(SHPP_RING, 3, 0.0) gives (0, 0), (1, 1.5), (2, 1) and then (0, 0) again to close.
// `vertices` is the count before closing.
Part MakePart(int type, int vertices, double origin) {
    Part p{type, {}, {}, {}, {}};
    for (int i = 0; i < vertices; ++i) {
        p.x.push_back(origin + i);
        p.y.push_back(origin + (i % 2 ? 1.0 : 0.0) + i * 0.5);
        p.z.push_back(10.0 + i);
        p.m.push_back(100.0 + i);
    }
    if (type == SHPP_OUTERRING || type == SHPP_INNERRING || type == SHPP_RING) {
        // Rings close on their first vertex.
        p.x.push_back(p.x.front());
        p.y.push_back(p.y.front());
        p.z.push_back(p.z.front());
        p.m.push_back(p.m.front());
    }
    return p;
}

bool IsMultiPointType(int type) {
    return type == SHPT_MULTIPOINT || type == SHPT_MULTIPOINTZ || type == SHPT_MULTIPOINTM;
}

// A few records of the type: single vertices for points; for the others one simple
// record, one with several parts (or vertices), and a null record between them.
std::vector<Record> RecordsFor(int type) {
    if (type == SHPT_NULL)
        return {Record{}, Record{}};
    if (korvel::IsPointType(type))
        return {{MakePart(SHPP_RING, 1, 1.0)}, Record{}, {MakePart(SHPP_RING, 1, 2.0)}};
    if (IsMultiPointType(type))
        return {{MakePart(SHPP_RING, 3, 1.0)}, Record{}, {MakePart(SHPP_RING, 1, 5.0)}};
    // The two records between them use all six SHPP_ part types: the first the triangle strip and
    // fan, the last the four kinds of ring.
    if (type == SHPT_MULTIPATCH)
        return {{MakePart(SHPP_TRISTRIP, 4, 0.0), MakePart(SHPP_TRIFAN, 4, 3.0)},
                Record{},
                {MakePart(SHPP_OUTERRING, 3, 0.0), MakePart(SHPP_INNERRING, 3, 0.2), MakePart(SHPP_FIRSTRING, 3, 5.0),
                 MakePart(SHPP_RING, 3, 6.0)}};
    const int ring = SHPP_RING;
    const bool polygon = type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM;
    // Counted before MakePart closes the ring: 3 become the 4 stored vertices that a polygon ring
    // needs at least.
    const int vertices = polygon ? 3 : 2;
    return {{MakePart(polygon ? SHPP_OUTERRING : ring, vertices, 0.0)},
            Record{},
            {MakePart(polygon ? SHPP_OUTERRING : ring, vertices + 1, 0.0),
             MakePart(polygon ? SHPP_OUTERRING : ring, vertices, 10.0)}};
}

// Ends the program when the file does not open: an empty string would otherwise go into a seed as
// an empty part, and the seed would no longer be a valid set.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ShapeSet {
    std::string shp, shx, dbf;
};

// Writes the records through shapelib under the fixed name "seed" in `dir`, reads the three files
// back as bytes and deletes them. Calls that share a folder must therefore run one after another.
// An empty `records` gives files without records, which is how the empty polygon set is made.
ShapeSet MakeShapeSet(const fs::path& dir, int type, const std::vector<Record>& records) {
    const std::string base = (dir / "seed").string();
    korvel::test::ShapeFileBuilder shp(base, type);
    DBFHandle dbf = DBFCreate(base.c_str());
    if (!dbf) {
        std::fprintf(stderr, "cannot create %s\n", base.c_str());
        std::exit(1);
    }
    DBFAddField(dbf, "ID", FTInteger, 6, 0);
    DBFAddField(dbf, "NAME", FTString, 8, 0);
    for (const Record& record : records) {
        korvel::test::Shape shape; // no parts: a null record
        if (!record.empty()) {
            shape.type = type;
            for (const Part& p : record) {
                // Taken before this part's vertices are appended, so it is the index of the part's
                // first vertex: two parts of 4 vertices start at 0 and 4.
                shape.partStarts.push_back(static_cast<int>(shape.x.size()));
                shape.partTypes.push_back(p.type);
                shape.x.insert(shape.x.end(), p.x.begin(), p.x.end());
                shape.y.insert(shape.y.end(), p.y.begin(), p.y.end());
                shape.z.insert(shape.z.end(), p.z.begin(), p.z.end());
                shape.m.insert(shape.m.end(), p.m.begin(), p.m.end());
            }
        }
        // Null records get an attribute row too, so row and record numbers stay equal. ID is the
        // record number counted from 1.
        const int index = shp.add(shape);
        DBFWriteIntegerAttribute(dbf, index, 0, index + 1);
        DBFWriteStringAttribute(dbf, index, 1, "seed");
    }
    // Both files must be closed before they are read: shapelib completes the headers and writes
    // out its last buffered row only then.
    shp.close();
    DBFClose(dbf);
    ShapeSet set{ReadFile(base + ".shp"), ReadFile(base + ".shx"), ReadFile(base + ".dbf")};
    for (const char* ext : {".shp", ".shx", ".dbf"})
        fs::remove(base + ext);
    return set;
}

// The set with another type written into both headers: records whose type differs
// from the header's.
ShapeSet WithHeaderType(ShapeSet set, int type) {
    // Bytes 32 to 35 of the 100-byte header hold the shape type as a little-endian integer, in
    // .shp and .shx alike: SHPT_MULTIPATCH (31) is written as 1F 00 00 00. The records keep their
    // own type. `set` is a copy, so the caller's set stays as it was.
    for (std::string* file : {&set.shp, &set.shx})
        for (int i = 0; i < 4; ++i)
            (*file)[32 + i] = static_cast<char>((type >> (8 * i)) & 0xff);
    return set;
}

// The index of a code in kTargetChoices, as FormatFuzzInput wants it: SHPT_ARCM (23) is at index
// 10, which makes byte 0 of the seed 0x8A. An unlisted code ends the program, since a negative
// result would mean "take the target from the inspection".
int ChoiceOf(int code) {
    for (std::size_t i = 0; i < kTargetChoices.size(); ++i)
        if (kTargetChoices[i] == code)
            return static_cast<int>(i);
    std::fprintf(stderr, "no target choice for code %d\n", code);
    std::exit(1);
}

// A stream that did not open stays failed through write(), so the one test afterwards covers that
// case as well. A seed of the same name from an earlier run is replaced.
void WriteSeed(const fs::path& out, const std::string& name, const std::string& bytes) {
    std::ofstream file(out / name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", (out / name).c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    // Accepts a folder that exists already, so the corpus can be written again over an older one.
    fs::create_directories(out);
    std::string pattern = (fs::temp_directory_path() / "korvel-corpus-XXXXXX").string();
    // mkdtemp writes the name it chose over the XXXXXX in `pattern`, which is why the string is
    // not const and is read only afterwards.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = pattern;

    const int types[] = {SHPT_NULL,   SHPT_POINT,    SHPT_ARC,         SHPT_POLYGON,     SHPT_MULTIPOINT,
                         SHPT_POINTZ, SHPT_ARCZ,     SHPT_POLYGONZ,    SHPT_MULTIPOINTZ, SHPT_POINTM,
                         SHPT_ARCM,   SHPT_POLYGONM, SHPT_MULTIPOINTM, SHPT_MULTIPATCH};
    int written = 0;
    for (int type : types) {
        const ShapeSet set = MakeShapeSet(work, type, RecordsFor(type));
        std::string stem = SHPTypeName(type); // "Polygon", "ArcZ", ...
        // tolower is defined only for values of unsigned char and EOF, hence the cast before the
        // call.
        for (char& c : stem)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The conversion that the window would run: target from the inspection.
        WriteSeed(out, stem, FormatFuzzInput(-1, 0, set.shp, set.shx, set.dbf));
        ++written;
    }

    // Sets that exercise the layout flags and the target choice on a few types.
    const ShapeSet arcz = MakeShapeSet(work, SHPT_ARCZ, RecordsFor(SHPT_ARCZ));
    const ShapeSet polygon = MakeShapeSet(work, SHPT_POLYGON, RecordsFor(SHPT_POLYGON));
    const ShapeSet empty = MakeShapeSet(work, SHPT_POLYGONM, {});
    // The headers say point (1) while the records stay ArcZ (13); the three sets below disagree in
    // the same way with other pairs of types.
    const ShapeSet pointHeaderArcs = WithHeaderType(arcz, SHPT_POINT);
    const ShapeSet pointHeaderMultiPoints =
        WithHeaderType(MakeShapeSet(work, SHPT_MULTIPOINTM, RecordsFor(SHPT_MULTIPOINTM)), SHPT_POINTZ);
    const ShapeSet arcHeaderPoints = WithHeaderType(MakeShapeSet(work, SHPT_POINTZ, RecordsFor(SHPT_POINTZ)), SHPT_ARC);
    const ShapeSet multiPatchHeaderPolygons =
        WithHeaderType(MakeShapeSet(work, SHPT_POLYGONZ, RecordsFor(SHPT_POLYGONZ)), SHPT_MULTIPATCH);
    // `set` points at the sets built above, which must live until the loop below has written the
    // seeds. A `choice` of -1 leaves the target to the inspection; other values come from
    // ChoiceOf.
    struct Variant {
        const char* name;
        const ShapeSet* set;
        int choice;
        std::uint8_t flags;
    };
    const Variant variants[] = {
        {"arcz-to-arcm", &arcz, ChoiceOf(SHPT_ARCM), 0},
        {"arcz-to-point", &arcz, ChoiceOf(SHPT_POINT), 0},
        {"arcz-unnamed-target", &arcz, ChoiceOf(2), 0},
        {"polygon-to-polygonz", &polygon, ChoiceOf(SHPT_POLYGONZ), 0},
        {"polygon-no-index", &polygon, -1, kNoIndex},
        {"polygon-no-attributes", &polygon, -1, kNoAttributes},
        {"polygon-upper-case", &polygon, -1, kUpperShapes | kUpperAttributes},
        {"polygon-base-with-extension", &polygon, -1, kBaseWithExtension},
        {"polygon-target-is-source", &polygon, -1, kTargetIsSource},
        {"polygon-with-prj-and-cpg", &polygon, -1, kSidecars},
        {"polygon-cancelled", &polygon, -1, kCancel},
        {"empty-polygonm", &empty, -1, 0},
        {"point-header-arcz-records", &pointHeaderArcs, -1, 0},
        {"pointz-header-multipointm-records", &pointHeaderMultiPoints, -1, 0},
        {"arc-header-pointz-records", &arcHeaderPoints, -1, 0},
        {"multipatch-header-polygonz-records", &multiPatchHeaderPolygons, -1, 0},
    };
    for (const Variant& v : variants) {
        WriteSeed(out, v.name, FormatFuzzInput(v.choice, v.flags, v.set->shp, v.set->shx, v.set->dbf));
        ++written;
    }

    fs::remove_all(work);
    std::printf("%d seeds in %s\n", written, out.c_str());
    return 0;
}

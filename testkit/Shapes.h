#pragma once

// Shape files written and read back through shapelib, record by record.

#include <shapefil.h>

#include <string>
#include <vector>

#include "shapefile/ShapeReader.h"

namespace korvel::test {

// One record to write: its type, parts (start offsets) and vertices.
struct Shape {
    int type = SHPT_NULL;
    std::vector<int> partStarts;
    std::vector<double> x, y, z, m;
    std::vector<int> partTypes; // multipatch only
    bool measured = false;      // read back: shapelib found an M section
};

// The record as a shapelib object, to write or to compare with.
ShapeObject MakeObject(const Shape& shape);

// Builds a shape file record by record (through `hooks` when given, else
// shapelib's own), for files too large to hold as Shapes. Throws on failure.
class ShapeFileBuilder {
public:
    ShapeFileBuilder(const std::string& base, int type, SAHooks* hooks = nullptr);
    ~ShapeFileBuilder();
    ShapeFileBuilder(const ShapeFileBuilder&) = delete;
    ShapeFileBuilder& operator=(const ShapeFileBuilder&) = delete;

    // The record's index.
    int add(const Shape& shape);
    int add(SHPObject& record);
    void close();

private:
    std::string base_;
    SHPHandle handle_;
};

// What records of a type carry, as the shapefile format defines it: written here
// apart from the core's own table, so that tests do not take it on trust.
bool FormatHasZ(int type);
bool FormatHasM(int type); // M types only; Z types may or may not

// A simple record of each kind, offset by `seed` so records differ.
Shape PointShape(int type, double seed);
Shape LineShape(int type, double seed, int parts = 2, int verticesPerPart = 3);
Shape MultiPointShape(int type, double seed, int vertices = 4);
Shape NullShape();

// Writes base.shp/.shx with the given header type and records (through shapelib).
// Every file of these helpers is the base name as given plus its extension: a dot
// in the base name is never cut.
void WriteShapes(const std::string& base, int type, const std::vector<Shape>& shapes, SAHooks* hooks = nullptr);

// The same, for records that may be of other types than the header says, as some
// tools write them (shapelib itself refuses to): each record is written by shapelib
// in a file of its own type, and the records are then put together.
void WriteMixedShapes(const std::string& base, int type, const std::vector<Shape>& shapes);

// What shapelib reads back from a shape file pair.
struct ReadBack {
    bool opened = false;
    int headerType = -1;
    std::vector<Shape> shapes; // a record that cannot be read has type -1
};
ReadBack ReadShapes(const std::string& base);

} // namespace korvel::test

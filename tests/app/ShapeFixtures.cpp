/*
 * Creates the window tests' input files and reads results back. Shapes go through the test kit's
 * builder and reader, attribute tables straight through shapelib, and plain bytes through QFile.
 * The first two take byte strings, so Qt names pass through one conversion first. Failures to
 * create a table or write bytes throw, while failed reads return an empty result.
 */
#include "ShapeFixtures.h"

#include <QFile>

#include <shapefil.h>

#include <stdexcept>

#include "Fixtures.h"
#include "platform/NativeText.h"

namespace fixture {

namespace {

QByteArray Native(const QString& path) { return korvel::EncodedFileName(path); }

int VertexCount(int type) {
    switch (type) {
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
        return 1;
    // Zero makes the vertex loop add nothing, so a null record has empty coordinate lists.
    case SHPT_NULL:
        return 0;
    default:
        return 4;
    }
}

bool HasParts(int type) {
    switch (type) {
    case SHPT_ARC:
    case SHPT_ARCZ:
    case SHPT_ARCM:
    case SHPT_POLYGON:
    case SHPT_POLYGONZ:
    case SHPT_POLYGONM:
    case SHPT_MULTIPATCH:
        return true;
    default:
        return false;
    }
}

} // namespace

void WriteShapes(const QString& base, int type, int records) {
    korvel::test::ShapeFileBuilder builder(Native(base).toStdString(), type);
    for (int i = 0; i < records; ++i) {
        korvel::test::Shape shape;
        shape.type = type;
        for (int v = 0; v < VertexCount(type); ++v) {
            // A triangle that closes on its first vertex, moved along with the record.
            const int corner = v % 3;
            shape.x.push_back(100.0 * i + (corner == 1 ? 10.0 : 0.0));
            shape.y.push_back(50.0 * i + (corner == 2 ? 10.0 : 0.0));
            shape.z.push_back(i + 0.5);
            shape.m.push_back(i + 0.25);
        }
        if (HasParts(type))
            shape.partStarts = {0};
        builder.add(shape);
    }
}

void WriteAttributes(const QString& base, int records) {
    DBFHandle dbf = DBFCreate((Native(base) + ".dbf").constData());
    if (!dbf)
        throw std::runtime_error("DBFCreate failed: " + base.toStdString());
    DBFAddField(dbf, "NAME", FTString, 16, 0);
    for (int i = 0; i < records; ++i)
        DBFWriteStringAttribute(dbf, i, 0, ("row " + std::to_string(i)).c_str());
    // Closing flushes the last row and updates the header's row count.
    DBFClose(dbf);
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A file that can't be opened looks the same as an empty one, so check for emptiness before
// comparing two results.
QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<ShapeFile> ReadShapes(const QString& base) {
    const korvel::test::ReadBack read = korvel::test::ReadShapes(Native(base).toStdString());
    if (!read.opened)
        return std::nullopt;
    ShapeFile file;
    file.type = read.headerType;
    // Z and M are dropped here.
    for (const korvel::test::Shape& shape : read.shapes)
        file.records.push_back(Record{shape.type, shape.x, shape.y});
    return file;
}

} // namespace fixture

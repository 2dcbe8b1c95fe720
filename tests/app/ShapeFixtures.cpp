#include "ShapeFixtures.h"

#include <QFile>

#include <shapefil.h>

#include <stdexcept>

namespace fixture {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

int VertexCount(int type) {
    switch (type) {
    case SHPT_POINT:
    case SHPT_POINTZ:
    case SHPT_POINTM:
        return 1;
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
    SHPHandle shp = SHPCreate(Native(base).constData(), type);
    if (!shp)
        throw std::runtime_error("SHPCreate failed: " + base.toStdString());
    for (int i = 0; i < records; ++i) {
        const int n = VertexCount(type);
        std::vector<double> x, y, z, m;
        for (int v = 0; v < n; ++v) {
            // A triangle that closes on its first vertex, moved along with the record.
            const int corner = v % 3;
            x.push_back(100.0 * i + (corner == 1 ? 10.0 : 0.0));
            y.push_back(50.0 * i + (corner == 2 ? 10.0 : 0.0));
            z.push_back(i + 0.5);
            m.push_back(i + 0.25);
        }
        const int partStart = 0;
        const int parts = HasParts(type) ? 1 : 0;
        SHPObject* object = SHPCreateObject(type, -1, parts, parts ? &partStart : nullptr, nullptr,
                                            n, x.data(), y.data(), z.data(), m.data());
        SHPWriteObject(shp, -1, object);
        SHPDestroyObject(object);
    }
    SHPClose(shp);
}

void WriteAttributes(const QString& base, int records) {
    DBFHandle dbf = DBFCreate(Native(base).constData());
    if (!dbf)
        throw std::runtime_error("DBFCreate failed: " + base.toStdString());
    DBFAddField(dbf, "NAME", FTString, 16, 0);
    for (int i = 0; i < records; ++i)
        DBFWriteStringAttribute(dbf, i, 0, ("row " + std::to_string(i)).c_str());
    DBFClose(dbf);
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::optional<ShapeFile> ReadShapes(const QString& base) {
    SHPHandle shp = SHPOpen(Native(base).constData(), "rb");
    if (!shp)
        return std::nullopt;
    int count = 0;
    ShapeFile file;
    SHPGetInfo(shp, &count, &file.type, nullptr, nullptr);
    for (int i = 0; i < count; ++i) {
        SHPObject* object = SHPReadObject(shp, i);
        Record record;
        if (object) {
            record.type = object->nSHPType;
            record.x.assign(object->padfX, object->padfX + object->nVertices);
            record.y.assign(object->padfY, object->padfY + object->nVertices);
            SHPDestroyObject(object);
        } else {
            record.type = -1;
        }
        file.records.push_back(std::move(record));
    }
    SHPClose(shp);
    return file;
}

} // namespace fixture

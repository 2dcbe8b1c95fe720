/*
 * Turns plain vectors of ordinates into shapelib records, writes them as .shp/.shx pairs and reads
 * such pairs back into the same vectors. Writing goes through a builder that owns the shapelib
 * handle and closes it on every way out. Files that mix record types are joined from bytes, since
 * shapelib refuses to write them.
 */
#include "Shapes.h"

#include <filesystem>
#include <stdexcept>

#include "Bytes.h"

namespace korvel::test {

namespace fs = std::filesystem;

Shape PointShape(int type, double seed) {
    Shape s;
    s.type = type;
    // The offsets and factors keep the four ordinates apart for common seeds: seed 1 gives 1.25,
    // 1.5, 3 and 4.
    s.x = {seed + 0.25};
    s.y = {seed * 2 - 0.5};
    s.z = {seed * 3};
    s.m = {seed * 4};
    return s;
}

Shape LineShape(int type, double seed, int parts, int verticesPerPart) {
    Shape s;
    s.type = type;
    for (int p = 0; p < parts; ++p) {
        s.partStarts.push_back(p * verticesPerPart);
        for (int v = 0; v < verticesPerPart; ++v) {
            s.x.push_back(seed + p * 10 + v);
            s.y.push_back(seed - p * 10 + v * 0.5);
            s.z.push_back(seed + v * 100);
            s.m.push_back(seed + v * 1000);
        }
        // Only x and y are closed, so the last vertex keeps its own z and m. For seed 1 the first
        // ring's x goes from 1, 2, 3 to 1, 2, 1.
        if (type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM) {
            // Close each ring.
            s.x.back() = s.x[p * verticesPerPart];
            s.y.back() = s.y[p * verticesPerPart];
        }
        if (type == SHPT_MULTIPATCH)
            s.partTypes.push_back(p == 0 ? SHPP_TRISTRIP : SHPP_RING);
    }
    return s;
}

Shape MultiPointShape(int type, double seed, int vertices) {
    Shape s;
    s.type = type;
    for (int v = 0; v < vertices; ++v) {
        s.x.push_back(seed + v);
        s.y.push_back(seed - v);
        s.z.push_back(v * 7.0);
        s.m.push_back(v * 9.0);
    }
    return s;
}

// Rests on the defaults of Shape: the null type and no vertices.
Shape NullShape() { return Shape{}; }

ShapeFileBuilder::ShapeFileBuilder(const std::string& base, int type, SAHooks* hooks)
    : base_(base),
      handle_(hooks ? SHPCreateLL((base + ".shp").c_str(), type, hooks) : SHPCreate((base + ".shp").c_str(), type)) {
    if (!handle_)
        throw std::runtime_error("cannot create " + base);
}

// Also runs when an add throws, so the handle is not leaked; after close() it does nothing.
ShapeFileBuilder::~ShapeFileBuilder() {
    if (handle_)
        SHPClose(handle_);
}

// Multipatch counts as a Z type although its name does not say so.
bool FormatHasZ(int type) {
    return type == SHPT_POINTZ || type == SHPT_ARCZ || type == SHPT_POLYGONZ || type == SHPT_MULTIPOINTZ ||
           type == SHPT_MULTIPATCH;
}

bool FormatHasM(int type) {
    return type == SHPT_POINTM || type == SHPT_ARCM || type == SHPT_POLYGONM || type == SHPT_MULTIPOINTM;
}

ShapeObject MakeObject(const Shape& s) {
    const int n = static_cast<int>(s.x.size());
    // Empty vectors are passed as null, which shapelib takes as absent: z and m become zeros, and
    // without m the object is not marked as measured.
    return ShapeObject(SHPCreateObject(
        s.type, -1, static_cast<int>(s.partStarts.size()), s.partStarts.empty() ? nullptr : s.partStarts.data(),
        s.partTypes.empty() ? nullptr : s.partTypes.data(), n, n ? s.x.data() : nullptr, n ? s.y.data() : nullptr,
        s.z.empty() ? nullptr : s.z.data(), s.m.empty() ? nullptr : s.m.data()));
}

int ShapeFileBuilder::add(const Shape& s) { return add(*MakeObject(s)); }

int ShapeFileBuilder::add(SHPObject& record) {
    const int id = SHPWriteObject(handle_, -1, &record);
    if (id < 0)
        throw std::runtime_error("cannot write " + base_);
    return id;
}

void ShapeFileBuilder::close() {
    // Shapelib brings the file headers up to date on closing, so the pair should be read only
    // after this.
    SHPClose(handle_);
    handle_ = nullptr;
}

void WriteShapes(const std::string& base, int type, const std::vector<Shape>& shapes, SAHooks* hooks) {
    ShapeFileBuilder builder(base, type, hooks);
    for (const Shape& s : shapes)
        builder.add(s);
}

void WriteMixedShapes(const std::string& base, int type, const std::vector<Shape>& shapes) {
    WriteShapes(base, type, {});
    std::string shp = ReadBytes(base + ".shp");
    std::string shx = ReadBytes(base + ".shx");
    const std::string part = base + "~record";
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // The same scratch name is overwritten for each record, and given the record's own type so
        // that shapelib accepts it.
        WriteShapes(part, shapes[i].type, {shapes[i]});
        const std::string record = ReadBytes(part + ".shp").substr(100);
        std::string number = BigEndian32(static_cast<std::int32_t>(i + 1));
        // An index entry is 8 bytes: the record's offset in 16-bit words, then the content length
        // copied from its header. This must come before `shp` grows, or the offset would point
        // past the record.
        shx += BigEndian32(static_cast<std::int32_t>(shp.size() / 2)) + record.substr(4, 4);
        shp += number + record.substr(4);
    }
    // The scratch pair must not show up in a listing of the test's folder. With no shapes it was
    // never made, and remove then just returns false.
    for (const char* e : {".shp", ".shx"})
        fs::remove(part + e);
    shp.replace(24, 4, BigEndian32(static_cast<std::int32_t>(shp.size() / 2)));
    shx.replace(24, 4, BigEndian32(static_cast<std::int32_t>(shx.size() / 2)));
    WriteBytes(base + ".shp", shp);
    WriteBytes(base + ".shx", shx);
}

ReadBack ReadShapes(const std::string& base) {
    ReadBack r;
    SHPHandle h = SHPOpen((base + ".shp").c_str(), "rb");
    // A pair that cannot be opened is told by `opened` alone; nothing is thrown.
    if (!h)
        return r;
    r.opened = true;
    int count = 0;
    double lo[4], hi[4];
    SHPGetInfo(h, &count, &r.headerType, lo, hi);
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        Shape s;
        if (!o) {
            // Keeps later records at their own index.
            s.type = -1;
        } else {
            s.type = o->nSHPType;
            s.partStarts.assign(o->panPartStart, o->panPartStart + o->nParts);
            // For other types with parts the array holds only shapelib's filler.
            if (o->panPartType && o->nSHPType == SHPT_MULTIPATCH)
                s.partTypes.assign(o->panPartType, o->panPartType + o->nParts);
            s.x.assign(o->padfX, o->padfX + o->nVertices);
            s.y.assign(o->padfY, o->padfY + o->nVertices);
            s.z.assign(o->padfZ, o->padfZ + o->nVertices);
            s.m.assign(o->padfM, o->padfM + o->nVertices);
            s.measured = o->bMeasureIsUsed != 0;
            SHPDestroyObject(o);
        }
        r.shapes.push_back(std::move(s));
    }
    SHPClose(h);
    return r;
}

} // namespace korvel::test

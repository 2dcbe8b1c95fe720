#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The window tests' view of the test kit's shape files: Qt file names.
namespace fixture {

// Writes a shape file pair named by `base` whose header and records carry `type`.
// Each record has its own vertices (a few, with Z and M, or one for points);
// null files get null records.
void WriteShapes(const QString& base, int type, int records);

// Writes base.dbf with one text column and `records` rows.
void WriteAttributes(const QString& base, int records);

void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

struct Record {
    int type = 0;
    std::vector<double> x;
    std::vector<double> y;
};

struct ShapeFile {
    int type = 0;
    std::vector<Record> records;
};

// The pair named by `base` as shapelib reads it, or nothing when it can't be opened.
std::optional<ShapeFile> ReadShapes(const QString& base);

} // namespace fixture

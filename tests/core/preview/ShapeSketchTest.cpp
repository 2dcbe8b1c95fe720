// The bounded copy of a set's shapes: where its vertices land, what becomes a
// mark, and that its memory stays within its budget however many records come.

#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures.h"
#include "preview/ShapeSketch.h"

namespace korvel {
namespace {

using namespace korvel::test;

Shape Line(double x0, double y0, double x1, double y1) {
    Shape s;
    s.type = SHPT_ARC;
    s.partStarts = {0};
    s.x = {x0, x1};
    s.y = {y0, y1};
    return s;
}

// The sketch's vertices of item `n`, back in the set's coordinates.
std::vector<std::pair<double, double>> Vertices(const ShapeSketch& sketch, std::size_t n) {
    std::vector<std::pair<double, double>> out;
    const ShapeSketch::Item& item = sketch.items().at(n);
    for (std::uint32_t p = item.firstPart; p < item.firstPart + item.partCount; ++p) {
        const ShapeSketch::Part& part = sketch.parts()[p];
        for (std::uint32_t v = part.firstVertex; v < part.firstVertex + part.vertexCount; ++v)
            out.emplace_back(sketch.x(sketch.vertices()[v].x), sketch.y(sketch.vertices()[v].y));
    }
    return out;
}

TEST(ShapeSketchTest, VerticesLandInTheirCellsAndRepeatsGo) {
    ShapeSketch sketch(0, 0, 1000, 500, ShapeSketch::kDefaultBudget, 16);
    EXPECT_DOUBLE_EQ(sketch.cellSize(), 62.5);
    // A ring whose second vertex shares the first one's cell.
    Shape ring;
    ring.type = SHPT_POLYGON;
    ring.partStarts = {0};
    ring.x = {0, 10, 0, 1000, 1000, 0};
    ring.y = {0, 10, 500, 500, 0, 0};
    sketch.add(*MakeObject(ring));
    ASSERT_EQ(sketch.items().size(), 1u);
    EXPECT_EQ(sketch.items()[0].kind, ShapeSketch::Kind::Area);
    const auto vertices = Vertices(sketch, 0);
    const std::vector<std::pair<double, double>> corners{{0, 0}, {0, 500}, {1000, 500}, {1000, 0}, {0, 0}};
    ASSERT_EQ(vertices.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        EXPECT_NEAR(vertices[i].first, corners[i].first, sketch.cellSize()) << i;
        EXPECT_NEAR(vertices[i].second, corners[i].second, sketch.cellSize()) << i;
    }
}

TEST(ShapeSketchTest, PointsAndRecordsWithinOneCellAreMarks) {
    ShapeSketch sketch(0, 0, 1600, 1600, ShapeSketch::kDefaultBudget, 16); // cells of 100
    sketch.add(*MakeObject(Line(510, 720, 590, 790)));                     // within cell (5, 7)
    Shape points;
    points.type = SHPT_MULTIPOINT;
    points.x = {150, 1550};
    points.y = {250, 50};
    sketch.add(*MakeObject(points));
    sketch.add(*MakeObject(NullShape()));
    EXPECT_TRUE(sketch.items().empty());
    EXPECT_TRUE(sketch.marked(ShapeSketch::Mark::Shape, 5, 7));
    EXPECT_TRUE(sketch.marked(ShapeSketch::Mark::Point, 1, 2));
    EXPECT_TRUE(sketch.marked(ShapeSketch::Mark::Point, 15, 0));
    int shapes = 0, dots = 0;
    sketch.forEachMarked(ShapeSketch::Mark::Shape, [&](int, int) { ++shapes; });
    sketch.forEachMarked(ShapeSketch::Mark::Point, [&](int, int) { ++dots; });
    EXPECT_EQ(shapes, 1);
    EXPECT_EQ(dots, 2);
}

TEST(ShapeSketchTest, ManyRecordsCoarsenTheGridAndStayWithinTheBudget) {
    constexpr std::size_t kBudget = 256 * 1024;
    ShapeSketch sketch(0, 0, 10000, 10000, kBudget, 4096);
    const std::size_t reserved = sketch.bytes();
    EXPECT_LE(reserved, kBudget);
    // 40,000 lines 50 long, each with its own place: far more than the budget holds.
    for (int i = 0; i < 40000; ++i) {
        const double x = (i % 200) * 50.0;
        const double y = (i / 200) * 50.0;
        sketch.add(*MakeObject(Line(x, y, x + 50, y + 50)));
        ASSERT_LE(sketch.bytes(), reserved) << i; // never grown
    }
    EXPECT_LT(sketch.cells(), 4096);
    // A record added now is still drawn where it is, to a cell.
    const double cell = sketch.cellSize();
    const std::size_t before = sketch.items().size();
    sketch.add(*MakeObject(Line(1000, 2000, 9000, 7000)));
    ASSERT_EQ(sketch.items().size(), before + 1);
    const auto vertices = Vertices(sketch, before);
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_NEAR(vertices[0].first, 1000, cell);
    EXPECT_NEAR(vertices[0].second, 2000, cell);
    EXPECT_NEAR(vertices[1].first, 9000, cell);
    EXPECT_NEAR(vertices[1].second, 7000, cell);
    // And the earlier ones too, coarsened with the grid: the first line starts at
    // the origin's cell, wherever it went (an item, or a mark when it became small).
    bool found = sketch.marked(ShapeSketch::Mark::Shape, 0, 0);
    for (std::size_t n = 0; n < before && !found; ++n) {
        const auto v = Vertices(sketch, n);
        found = std::abs(v.front().first) <= cell && std::abs(v.front().second) <= cell;
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace korvel

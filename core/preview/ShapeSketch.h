#pragma once

#include <shapefil.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvel {

// A copy of a set's shapes small enough to keep whatever the set: every vertex is
// snapped to a grid of square cells over the set's extent (at most `finest` cells
// along its longer side), and a vertex in the same cell as the one before it is
// dropped. A record that falls into one cell, and every point, only marks that
// cell. When the copy would outgrow its budget the grid is made twice as coarse,
// and the copy with it, as often as needed: its memory never exceeds the budget.
// What it shows is exact down to one cell; finer views are drawn from the file.
class ShapeSketch {
public:
    static constexpr std::size_t kDefaultBudget = 96u << 20;
    static constexpr int kFinestCells = 4096;

    ShapeSketch(double minX, double minY, double maxX, double maxY, std::size_t budgetBytes = kDefaultBudget,
                int finest = kFinestCells);

    // Adds a record's shape (its X and Y; null and empty records add nothing).
    void add(const SHPObject& record);

    enum class Kind : std::uint8_t { Area, Line };
    struct Part {
        std::uint32_t firstVertex;
        std::uint32_t vertexCount;
    };
    struct Item {
        std::uint32_t firstPart;
        std::uint32_t partCount;
        Kind kind;
    };
    struct Cell {
        std::uint16_t x, y;
    };

    // Cells along each side of the square grid; its lower left corner is the
    // extent's, and a cell is cellSize() wide and high.
    int cells() const { return cells_; }
    double cellSize() const { return cellSize_; }
    double originX() const { return minX_; }
    double originY() const { return minY_; }
    // The middle of a cell in the set's coordinates.
    double x(std::uint16_t cellX) const { return minX_ + (cellX + 0.5) * cellSize_; }
    double y(std::uint16_t cellY) const { return minY_ + (cellY + 0.5) * cellSize_; }

    const std::vector<Item>& items() const { return items_; }
    const std::vector<Part>& parts() const { return parts_; }
    const std::vector<Cell>& vertices() const { return vertices_; }
    // Cells that hold a point, and cells that hold a whole line or area record.
    enum class Mark { Point, Shape };
    bool marked(Mark mark, int cellX, int cellY) const {
        const std::size_t bit =
            static_cast<std::size_t>(cellY) * static_cast<std::size_t>(cells_) + static_cast<std::size_t>(cellX);
        return (marks_[index(mark)][bit / 64] >> (bit % 64)) & 1u;
    }
    bool anyMarked(Mark mark) const { return anyMarked_[index(mark)]; }
    // Calls visit(x, y) for every cell with that mark, row by row.
    template <typename Visit>
    void forEachMarked(Mark mark, Visit&& visit) const {
        const std::vector<std::uint64_t>& words = marks_[index(mark)];
        const std::size_t total = static_cast<std::size_t>(cells_) * static_cast<std::size_t>(cells_);
        for (std::size_t w = 0; w * 64 < total; ++w) {
            std::uint64_t word = words[w];
            while (word) {
                const int bit = std::countr_zero(word);
                word &= word - 1;
                const std::size_t cell = w * 64 + static_cast<std::size_t>(bit);
                visit(static_cast<int>(cell % static_cast<std::size_t>(cells_)),
                      static_cast<int>(cell / static_cast<std::size_t>(cells_)));
            }
        }
    }

    // The memory the copy holds (reserved, not only used).
    std::size_t bytes() const;

private:
    static constexpr int index(Mark mark) { return mark == Mark::Point ? 0 : 1; }
    Cell snap(double x, double y) const;
    void mark(Mark mark, Cell cell);
    // Appends a part's vertices, without repeats; the number appended.
    std::uint32_t appendPart(const Cell* begin, const Cell* end);
    void coarsen();
    bool fits(std::size_t items, std::size_t parts, std::size_t vertices) const;

    double minX_, minY_;
    int cells_;
    double cellSize_;
    double perCell_;
    std::vector<Item> items_;
    std::vector<Part> parts_;
    std::vector<Cell> vertices_;
    std::vector<std::uint64_t> marks_[2];
    bool anyMarked_[2] = {false, false};
    std::vector<Cell> scratch_;
    std::vector<std::uint32_t> ends_;
};

} // namespace korvel

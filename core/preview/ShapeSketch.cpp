/*
 * Reduces records to cells of a square grid so that a set of any size fits a memory budget. add()
 * turns points, and shapes that fall into one cell, into bits of two bitmaps; larger lines and
 * areas are stored as items, which refer to runs of parts, which refer to runs of vertices. When
 * these lists have no room for a record, coarsen() halves the grid and packs them in place, and
 * add() snaps the record again. Stored cells and marks therefore always belong to the current
 * grid.
 */
#include "preview/ShapeSketch.h"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

bool IsArea(int type) { return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM; }
bool IsLine(int type) { return type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_ARCM; }

} // namespace

// The upper limit of 65536 cells a side keeps cell indices within 16 bits. The longer side of the
// extent sets the scale for both axes, so cells are square.
ShapeSketch::ShapeSketch(double minX, double minY, double maxX, double maxY, std::size_t budgetBytes, int finest)
    : minX_(minX), minY_(minY), cells_(std::clamp(finest, 1, 65536)) {
    double side = std::max(maxX - minX, maxY - minY);
    // A single point or a broken header gives no usable extent; a side of 1 avoids dividing by
    // zero.
    if (!std::isfinite(side) || side <= 0)
        side = 1;
    if (!std::isfinite(minX_))
        minX_ = 0;
    if (!std::isfinite(minY_))
        minY_ = 0;
    // The marks take at most a quarter of the budget: a small budget starts coarser.
    while (cells_ > 1 && static_cast<std::size_t>(cells_) * cells_ / 4 > budgetBytes / 4)
        cells_ = (cells_ + 1) / 2;
    cellSize_ = side / cells_;
    perCell_ = 1 / cellSize_;
    for (auto& marks : marks_)
        marks.assign((static_cast<std::size_t>(cells_) * cells_ + 63) / 64, 0);
    // Reserved once, never grown: the copy coarsens instead. Pages never written
    // cost no memory.
    const std::size_t markBytes = 2 * marks_[0].size() * 8;
    // An eighth of the rest goes to items, an eighth to parts and six eighths to vertices. The
    // minimum sizes hold even when the budget is smaller than that.
    const std::size_t rest = budgetBytes > markBytes ? budgetBytes - markBytes : 0;
    items_.reserve(std::max<std::size_t>(rest / 8 / sizeof(Item), 16));
    parts_.reserve(std::max<std::size_t>(rest / 8 / sizeof(Part), 16));
    vertices_.reserve(std::max<std::size_t>(rest * 6 / 8 / sizeof(Cell), 64));
}

std::size_t ShapeSketch::bytes() const {
    return items_.capacity() * sizeof(Item) + parts_.capacity() * sizeof(Part) + vertices_.capacity() * sizeof(Cell) +
           (marks_[0].capacity() + marks_[1].capacity()) * sizeof(std::uint64_t);
}

// Places outside the grid go to its nearest edge cell. The upper edge itself needs this: on 1024
// cells the maximum works out at 1024 and becomes 1023.
ShapeSketch::Cell ShapeSketch::snap(double x, double y) const {
    auto index = [&](double v, double origin) {
        const double cell = (v - origin) * perCell_;
        if (!(cell >= 0)) // NaN too
            return std::uint16_t{0};
        // Truncation is the floor here: the value is not negative.
        return cell < cells_ ? static_cast<std::uint16_t>(cell) : static_cast<std::uint16_t>(cells_ - 1);
    };
    return Cell{index(x, minX_), index(y, minY_)};
}

void ShapeSketch::mark(Mark mark, Cell cell) {
    // Bits run row by row: with 100 cells a side, x = 3 and y = 2 give bit 203, which is bit 11 of
    // word 3.
    const std::size_t bit = static_cast<std::size_t>(cell.y) * static_cast<std::size_t>(cells_) + cell.x;
    marks_[index(mark)][bit / 64] |= std::uint64_t{1} << (bit % 64);
    anyMarked_[index(mark)] = true;
}

std::uint32_t ShapeSketch::appendPart(const Cell* begin, const Cell* end) {
    std::uint32_t count = 0;
    for (const Cell* c = begin; c != end; ++c) {
        // Only neighbours within the part are compared. The count guard keeps a part's first
        // vertex even if the part before ended in the same cell, and a ring that spans several
        // cells keeps its closing vertex.
        if (count > 0 && vertices_.back().x == c->x && vertices_.back().y == c->y)
            continue;
        vertices_.push_back(*c);
        ++count;
    }
    return count;
}

bool ShapeSketch::fits(std::size_t items, std::size_t parts, std::size_t vertices) const {
    return items_.size() + items <= items_.capacity() && parts_.size() + parts <= parts_.capacity() &&
           vertices_.size() + vertices <= vertices_.capacity();
}

void ShapeSketch::add(const SHPObject& record) {
    const int type = record.nSHPType;
    if (type == SHPT_NULL || record.nVertices <= 0 || !record.padfX || !record.padfY)
        return;
    const bool area = IsArea(type) || type == SHPT_MULTIPATCH;
    // A vertex without a place (NaN, infinity, as broken records have) is left out.
    auto placed = [&](int i) { return std::isfinite(record.padfX[i]) && std::isfinite(record.padfY[i]); };
    // Types that are neither line nor area are drawn as separate points.
    if (!area && !IsLine(type)) {
        for (int i = 0; i < record.nVertices; ++i)
            if (placed(i))
                mark(Mark::Point, snap(record.padfX[i], record.padfY[i]));
        return;
    }
    // A record whose box falls into one cell is that cell, whatever its vertices.
    const Cell low = snap(record.dfXMin, record.dfYMin);
    const Cell high = snap(record.dfXMax, record.dfYMax);
    // The comparisons of minimum and maximum reject reversed boxes and those with NaN, which
    // snap() could also put into one cell; such records are judged by their vertices.
    if (low.x == high.x && low.y == high.y && record.dfXMin <= record.dfXMax && record.dfYMin <= record.dfYMax) {
        mark(Mark::Shape, low);
        return;
    }
    // The record's parts as cells. A triangle strip goes round its outline: its
    // even vertices forwards, then its odd ones backwards.
    const int partCount = std::max(record.nParts, 1);
    for (;;) {
        scratch_.clear();
        std::vector<std::uint32_t>& ends = ends_;
        ends.clear();
        bool oneCell = true;
        for (int p = 0; p < partCount; ++p) {
            // Clamping keeps damaged part starts inside the vertex arrays; a start lower than the
            // one before yields an empty part.
            const int first =
                record.nParts > 0 && record.panPartStart ? std::clamp(record.panPartStart[p], 0, record.nVertices) : 0;
            const int last = record.nParts > 0 && record.panPartStart && p + 1 < record.nParts
                                 ? std::clamp(record.panPartStart[p + 1], first, record.nVertices)
                                 : record.nVertices;
            const bool strip = type == SHPT_MULTIPATCH && record.panPartType && record.panPartType[p] == SHPP_TRISTRIP;
            std::vector<int> order;
            if (strip) {
                for (int i = first; i < last; i += 2)
                    order.push_back(i);
                // Begins at the last odd position, counted from `first`. Five vertices give 0, 2,
                // 4, 3, 1 and six give 0, 2, 4, 5, 3, 1.
                for (int i = last - 1 - ((last - first) % 2 == 0 ? 0 : 1); i > first; i -= 2)
                    order.push_back(i);
            }
            const std::size_t n = strip ? order.size() : static_cast<std::size_t>(last - first);
            for (std::size_t k = 0; k < n; ++k) {
                const int i = strip ? order[k] : first + static_cast<int>(k);
                if (!placed(i))
                    continue;
                const Cell c = snap(record.padfX[i], record.padfY[i]);
                if (!scratch_.empty() && (c.x != scratch_.front().x || c.y != scratch_.front().y))
                    oneCell = false;
                scratch_.push_back(c);
            }
            // Ends are running totals, so a part with no placed vertex repeats the previous end
            // and is skipped when storing.
            ends.push_back(static_cast<std::uint32_t>(scratch_.size()));
        }
        if (scratch_.empty())
            return;
        if (oneCell) {
            mark(Mark::Shape, scratch_.front());
            return;
        }
        // Counts vertices before repeats are dropped, so the appends below cannot outgrow the
        // reserved room.
        if (!fits(1, ends.size(), scratch_.size())) {
            if (cells_ == 1) { // cannot be: a one-cell grid holds every record in one cell
                mark(Mark::Shape, scratch_.front());
                return;
            }
            coarsen();
            continue; // snapped again on the coarser grid
        }
        Item item{static_cast<std::uint32_t>(parts_.size()), 0, area ? Kind::Area : Kind::Line};
        std::uint32_t begin = 0;
        for (const std::uint32_t end : ends) {
            const std::uint32_t firstVertex = static_cast<std::uint32_t>(vertices_.size());
            const std::uint32_t count = appendPart(scratch_.data() + begin, scratch_.data() + end);
            if (count > 0) {
                parts_.push_back(Part{firstVertex, count});
                ++item.partCount;
            }
            begin = end;
        }
        items_.push_back(item);
        return;
    }
}

void ShapeSketch::coarsen() {
    // Until at least a quarter of the room is free again.
    do {
        // Rounded up so that the last cell keeps a place: of 5 cells, index 4 moves to 2, which
        // needs 3 cells.
        const int cells = (cells_ + 1) / 2;
        for (const Mark kind : {Mark::Point, Mark::Shape}) {
            // Built apart from the old bitmap, because the same bit number means another cell once
            // the row length changes.
            std::vector<std::uint64_t> marks((static_cast<std::size_t>(cells) * cells + 63) / 64, 0);
            forEachMarked(kind, [&](int x, int y) {
                const std::size_t bit = static_cast<std::size_t>(y / 2) * cells + x / 2;
                marks[bit / 64] |= std::uint64_t{1} << (bit % 64);
            });
            // Only shrinks: the marks of the finer grid had room for these.
            std::vector<std::uint64_t>& kept = marks_[index(kind)];
            std::copy(marks.begin(), marks.end(), kept.begin());
            std::fill(kept.begin() + static_cast<std::ptrdiff_t>(marks.size()), kept.end(), 0);
        }
        // Must be in place before items are collapsed below, as mark() works out its bits from
        // cells_.
        cells_ = cells;
        cellSize_ *= 2;
        perCell_ = 1 / cellSize_;

        // The lists are packed in place: the write positions stay at or behind the read positions,
        // so nothing unread is overwritten.
        std::size_t itemOut = 0, partOut = 0, vertexOut = 0;
        for (const Item& item : items_) {
            const std::size_t itemParts = partOut;
            const std::size_t itemVertices = vertexOut;
            bool oneCell = true;
            Cell firstCell{};
            bool haveFirst = false;
            for (std::uint32_t p = item.firstPart; p < item.firstPart + item.partCount; ++p) {
                // A copy, since the slot it came from may be written before the next part is read.
                const Part part = parts_[p];
                std::uint32_t count = 0;
                for (std::uint32_t v = part.firstVertex; v < part.firstVertex + part.vertexCount; ++v) {
                    const Cell c{static_cast<std::uint16_t>(vertices_[v].x / 2),
                                 static_cast<std::uint16_t>(vertices_[v].y / 2)};
                    if (!haveFirst) {
                        firstCell = c;
                        haveFirst = true;
                    } else if (c.x != firstCell.x || c.y != firstCell.y) {
                        oneCell = false;
                    }
                    if (count > 0 && vertices_[vertexOut - 1].x == c.x && vertices_[vertexOut - 1].y == c.y)
                        continue;
                    vertices_[vertexOut++] = c; // never ahead of v
                    ++count;
                }
                parts_[partOut++] = Part{static_cast<std::uint32_t>(vertexOut - count), count};
            }
            // An item shrunk to one cell becomes a mark, and moving the write positions back
            // releases its parts and vertices.
            if (oneCell) {
                partOut = itemParts;
                vertexOut = itemVertices;
                if (haveFirst)
                    mark(Mark::Shape, firstCell);
                continue;
            }
            items_[itemOut++] =
                Item{static_cast<std::uint32_t>(itemParts), static_cast<std::uint32_t>(partOut - itemParts), item.kind};
        }
        // Shrinking leaves the capacity alone, so the room reserved by the constructor remains for
        // add().
        items_.resize(itemOut);
        parts_.resize(partOut);
        vertices_.resize(vertexOut);
    } while (cells_ > 1 && (items_.size() * 4 > items_.capacity() * 3 || parts_.size() * 4 > parts_.capacity() * 3 ||
                            vertices_.size() * 4 > vertices_.capacity() * 3));
}

} // namespace korvel

/*
 * Draws map shapes into an image owned by the caller, one record at a time or a whole sketch. Both
 * ways turn coordinates into device pixels through the view, collect the shape in parts_ and let
 * drawParts() choose between dots, a single pixel and painted outlines; a sketch's marked cells
 * are drawn separately after that. Small things go straight into the scan lines, the rest through
 * painter_, so drawing needs the raster resumed, not paused.
 */
#include "preview/ShapeRaster.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "preview/ShapeSketch.h"

namespace korvel {

namespace {

bool IsArea(int type) {
    return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM || type == SHPT_MULTIPATCH;
}
bool IsLine(int type) { return type == SHPT_ARC || type == SHPT_ARCZ || type == SHPT_ARCM; }

// The pixel a point falls in, where it is anywhere near the image (a set's broken
// records carry NaN or 1e63 as well): false far beyond it.
bool PixelOf(QPointF p, int& x, int& y) {
    // Below the largest int (about 2.1e9), so the casts below cannot overflow. The test is negated
    // because every comparison with NaN is false.
    constexpr double kFar = 1e9;
    if (!(std::abs(p.x()) < kFar && std::abs(p.y()) < kFar)) // NaN too
        return false;
    // floor() and not a bare cast, which would turn -0.5 into 0 and pull a point left of the image
    // into its first column.
    x = static_cast<int>(std::floor(p.x()));
    y = static_cast<int>(std::floor(p.y()));
    return true;
}

bool IsFinite(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

} // namespace

QImage ShapeRaster::Blank(const PreviewView& view, double dpr) {
    // At least 1 x 1, so a view without a size still gives an image that can be painted on. The
    // 32-bit format lets setPixel() and dot() write QRgb values straight into the lines.
    QImage image(view.size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(kPreviewBackground);
    image.setDevicePixelRatio(dpr);
    return image;
}

// The view is copied, but the image is referenced and must outlive this object, whose destructor
// ends the painter on it. The dot radius is 2 at a pixel ratio of 1 and 3 at a ratio of 2.
ShapeRaster::ShapeRaster(QImage& image, const PreviewView& view)
    : image_(image), view_(view),
      dotRadius_(std::max(1, static_cast<int>(std::lround(1.5 * image.devicePixelRatio())))) {
    // With a radius of 2, an image 100 wide has bounds from -3 to 103, so a dot centred just
    // outside still shows its edge.
    bounds_ = QRectF(-dotRadius_ - 1, -dotRadius_ - 1, image.width() + 2 * dotRadius_ + 2,
                     image.height() + 2 * dotRadius_ + 2);
    resume();
}

ShapeRaster::~ShapeRaster() { pause(); }

void ShapeRaster::pause() {
    // The check allows a second pause(), and the destructor after a pause().
    if (painter_.isActive())
        painter_.end();
}

void ShapeRaster::resume() {
    if (painter_.isActive())
        return;
    painter_.begin(&image_);
    // Device pixels: the view is in them already.
    painter_.resetTransform();
    // On an image with a ratio of 2 the painter doubles coordinates even after resetTransform();
    // scaling by 1/2 cancels that. A painter begun anew has lost these settings, so they are made
    // on every resume().
    painter_.scale(1 / image_.devicePixelRatio(), 1 / image_.devicePixelRatio());
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void ShapeRaster::setPixel(QPointF p, QRgb colour) {
    int x = 0, y = 0;
    // Writing to a scan line does no clipping, so a pixel outside the image has to stop here.
    if (!PixelOf(p, x, y) || x < 0 || y < 0 || x >= image_.width() || y >= image_.height())
        return;
    reinterpret_cast<QRgb*>(image_.scanLine(y))[x] = colour;
}

void ShapeRaster::dot(QPointF p) {
    int x = 0, y = 0;
    if (!bounds_.contains(p) || !PixelOf(p, x, y))
        return;
    const int r = dotRadius_;
    // A radius r covers 2r - 1 pixels each way: 2 gives a 3 x 3 square. The limits clip it, so at
    // x = 0 only columns 0 and 1 are written.
    for (int yy = std::max(0, y - r + 1); yy <= std::min(image_.height() - 1, y + r - 1); ++yy) {
        QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(yy));
        for (int xx = std::max(0, x - r + 1); xx <= std::min(image_.width() - 1, x + r - 1); ++xx)
            line[xx] = kPointColour.rgb();
    }
}

void ShapeRaster::drawParts(Kind kind) {
    if (kind == Kind::Points) {
        for (const QPolygonF& part : parts_)
            for (const QPointF& p : part)
                dot(p);
        return;
    }
    QRectF box;
    // Still true after the loop when no part has a vertex; then there is nothing to draw.
    bool first = true;
    for (const QPolygonF& part : parts_) {
        if (part.isEmpty())
            continue;
        const QRectF b = part.boundingRect();
        box = first ? b : box.united(b);
        first = false;
    }
    // intersects() is false for a rectangle without width or height, which a level or upright line
    // has; the pixel added on each side gives it an area.
    if (first || !box.adjusted(-1, -1, 1, 1).intersects(bounds_))
        return;
    // Smaller than a pixel: the pixel, set directly (QPainter draws nothing for a
    // polygon that covers no pixel centre).
    if (box.width() < 1 && box.height() < 1) {
        setPixel(box.center(), kOutline.rgb());
        return;
    }
    if (kind == Kind::Area) {
        // All rings go into one path: by the odd-even rule a ring inside another is a hole,
        // whichever way it runs.
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (const QPolygonF& part : parts_)
            path.addPolygon(part);
        painter_.fillPath(path, kAreaFill);
    }
    painter_.setPen(QPen(kOutline, 0)); // one device pixel whatever the scale
    painter_.setBrush(Qt::NoBrush);
    for (const QPolygonF& part : parts_) {
        // One vertex makes no line, so its pixel is set. drawPolygon() closes the ring,
        // drawPolyline() leaves it open.
        if (part.size() == 1)
            setPixel(part.front(), kOutline.rgb());
        else if (kind == Kind::Area)
            painter_.drawPolygon(part);
        else
            painter_.drawPolyline(part);
    }
}

void ShapeRaster::draw(const SHPObject& record) {
    const int type = record.nSHPType;
    if (type == SHPT_NULL || record.nVertices <= 0 || !record.padfX || !record.padfY)
        return;
    // Whatever is neither area nor line is drawn as points.
    const Kind kind = IsArea(type) ? Kind::Area : IsLine(type) ? Kind::Line : Kind::Points;
    // Records out of sight, and records within one pixel, cost no more than this
    // look at their box.
    if (kind != Kind::Points && record.dfXMin <= record.dfXMax && record.dfYMin <= record.dfYMax) {
        // Y grows upwards in the set and downwards in the image, so the top left corner takes the
        // largest Y. A box out of order or with NaN is skipped by the condition above, and the
        // vertices decide.
        const QPointF a = view_.toPixel(record.dfXMin, record.dfYMax);
        const QPointF b = view_.toPixel(record.dfXMax, record.dfYMin);
        if (!QRectF(a, b).adjusted(-1, -1, 1, 1).intersects(bounds_))
            return;
        if (std::floor(a.x()) == std::floor(b.x()) && std::floor(a.y()) == std::floor(b.y())) {
            setPixel(a, kOutline.rgb());
            return;
        }
    }
    const int partCount = kind == Kind::Points ? 1 : std::max(record.nParts, 1);
    if (parts_.size() < static_cast<std::size_t>(partCount))
        parts_.resize(partCount);
    for (int p = 0; p < partCount; ++p) {
        // A part runs to the start of the next, the last one to the end: starts 0 and 4 of 10
        // vertices give 0–4 and 4–10. Clamping turns a start of 50 into an empty part instead of a
        // read past the arrays. Without a part list all vertices form one part.
        const bool listed = kind != Kind::Points && record.nParts > 0 && record.panPartStart;
        const int first = listed ? std::clamp(record.panPartStart[p], 0, record.nVertices) : 0;
        const int last = listed && p + 1 < record.nParts
                             ? std::clamp(record.panPartStart[p + 1], first, record.nVertices)
                             : record.nVertices;
        QPolygonF& part = parts_[p];
        part.clear();
        const bool strip = type == SHPT_MULTIPATCH && record.panPartType && record.panPartType[p] == SHPP_TRISTRIP;
        if (strip) {
            // Round its outline: the even vertices forwards, the odd ones back.
            auto add = [&](int i) {
                const QPointF at = view_.toPixel(record.padfX[i], record.padfY[i]);
                if (IsFinite(at))
                    part.append(at);
            };
            for (int i = first; i < last; i += 2)
                add(i);
            // Starts at the last odd vertex, counted from `first`: five vertices give 0, 2, 4, 3,
            // 1 and six give 0, 2, 4, 5, 3, 1.
            for (int i = last - 1 - ((last - first) % 2 == 0 ? 0 : 1); i > first; i -= 2)
                add(i);
        } else {
            // A vertex in the pixel of the one before it adds nothing at this view.
            part.reserve(last - first);
            QPoint previous(INT_MIN, INT_MIN);
            for (int i = first; i < last; ++i) {
                const QPointF at = view_.toPixel(record.padfX[i], record.padfY[i]);
                if (!IsFinite(at))
                    continue; // no place to draw it at
                QPoint pixel(INT_MIN, INT_MIN);
                // The last vertex is kept even in the same pixel, so a part reaches its end. A
                // vertex too far off for PixelOf() is kept too, and leaves `previous` at a value
                // no real pixel has.
                if (PixelOf(at, pixel.rx(), pixel.ry()) && pixel == previous && i + 1 < last)
                    continue;
                previous = pixel;
                part.append(at);
            }
        }
    }
    // drawParts() walks all of parts_, so polygons left by a record with more parts must go first.
    // After 5 parts, a record with 3 drops two and puts them back empty.
    const std::size_t keep = parts_.size();
    parts_.resize(partCount);
    drawParts(kind);
    parts_.resize(keep);
}

bool ShapeRaster::draw(const ShapeSketch& sketch, std::initializer_list<const std::atomic<bool>*> interrupts) {
    auto interrupted = [&] {
        for (const std::atomic<bool>* interrupt : interrupts)
            if (interrupt->load(std::memory_order_relaxed))
                return true;
        return false;
    };
    const auto& items = sketch.items();
    const auto& parts = sketch.parts();
    const auto& vertices = sketch.vertices();
    for (std::size_t n = 0; n < items.size(); ++n) {
        // Looks at the flags once in 4096 items, beginning with the first. After a false the image
        // holds only some of the shapes.
        if ((n & 4095) == 0 && interrupted())
            return false;
        const ShapeSketch::Item& item = items[n];
        if (parts_.size() < item.partCount)
            parts_.resize(item.partCount);
        const std::size_t keep = parts_.size();
        parts_.resize(item.partCount);
        for (std::uint32_t p = 0; p < item.partCount; ++p) {
            const ShapeSketch::Part& part = parts[item.firstPart + p];
            QPolygonF& out = parts_[p];
            out.clear();
            for (std::uint32_t v = part.firstVertex; v < part.firstVertex + part.vertexCount; ++v)
                out.append(view_.toPixel(sketch.x(vertices[v].x), sketch.y(vertices[v].y)));
        }
        drawParts(item.kind == ShapeSketch::Kind::Area ? Kind::Area : Kind::Line);
        parts_.resize(keep);
    }
    // The last look at the flags; the marks below are drawn without a break.
    if (interrupted())
        return false;
    // Whole records within one cell fill it (at least a pixel); points are dots.
    const double cell = sketch.cellSize() * view_.scale;
    sketch.forEachMarked(ShapeSketch::Mark::Shape, [&](int x, int y) {
        // The cell's top left corner: its upper edge is the lower edge of row y + 1.
        const QPointF a =
            view_.toPixel(sketch.originX() + x * sketch.cellSize(), sketch.originY() + (y + 1) * sketch.cellSize());
        // Such a cell might cover no pixel centre and vanish in fillRect(), so the pixel at its
        // middle is set.
        if (cell * view_.xFactor <= 1 && cell <= 1) {
            setPixel(QPointF(a.x() + cell * view_.xFactor / 2, a.y() + cell / 2), kOutline.rgb());
            return;
        }
        const QRectF box(a, QSizeF(cell * view_.xFactor, cell));
        if (box.intersects(bounds_))
            painter_.fillRect(box, kOutline);
    });
    // Dots come last and lie over outlines and filled cells.
    sketch.forEachMarked(ShapeSketch::Mark::Point, [&](int x, int y) {
        dot(view_.toPixel(sketch.x(static_cast<std::uint16_t>(x)), sketch.y(static_cast<std::uint16_t>(y))));
    });
    return true;
}

} // namespace korvel

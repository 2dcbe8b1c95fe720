#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

namespace korvel {

struct SetFacts;

// Where a preview looks: the point of the set shown in the middle, how many device
// pixels one unit of Y takes, and how much narrower a unit of X is drawn (the
// cosine of the middle latitude for longitudes and latitudes, else 1).
struct PreviewView {
    double centerX = 0;
    double centerY = 0;
    double scale = 1;
    double xFactor = 1;
    QSize size; // device pixels

    QPointF toPixel(double x, double y) const {
        return {size.width() / 2.0 + (x - centerX) * scale * xFactor, size.height() / 2.0 - (y - centerY) * scale};
    }
    QPointF toData(QPointF pixel) const {
        return {centerX + (pixel.x() - size.width() / 2.0) / (scale * xFactor),
                centerY - (pixel.y() - size.height() / 2.0) / scale};
    }
    // The part of the set in sight, in its coordinates.
    QRectF dataRect() const;
    bool operator==(const PreviewView& other) const = default;

    // The whole extent in sight with a margin, in a window of `size` device pixels.
    static PreviewView Fit(double minX, double minY, double maxX, double maxY, double xFactor, QSize size);
    // The same, for a set's header extent.
    static PreviewView Fit(const SetFacts& facts, QSize size);
};

// How much narrower X is drawn than Y for a set: cos(middle latitude) for a set in
// longitudes and latitudes (a .prj of a geographic system, an extent within
// ±90°), else 1.
double XFactor(const SetFacts& facts);

} // namespace korvel

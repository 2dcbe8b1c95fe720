/*
 * Works out which part of the data a view covers and which view shows a given extent whole. Fit()
 * takes the extent and size, with XFactor() supplying the horizontal shrink for geographic sets.
 */
#include "preview/PreviewView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "preview/SetFacts.h"

namespace korvel {

QRectF PreviewView::dataRect() const {
    const QPointF a = toData(QPointF(0, 0));
    const QPointF b = toData(QPointF(size.width(), size.height()));
    // Y grows upwards, so the corners are sorted to make top() the least Y.
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

PreviewView PreviewView::Fit(double minX, double minY, double maxX, double maxY, double xFactor, QSize size) {
    PreviewView view;
    view.size = size;
    view.xFactor = xFactor > 0 ? xFactor : 1;
    // Each axis falls back to 0 on its own when its range is infinite, NaN or reversed.
    if (!std::isfinite(minX) || !std::isfinite(maxX) || minX > maxX)
        minX = maxX = 0;
    if (!std::isfinite(minY) || !std::isfinite(maxY) || minY > maxY)
        minY = maxY = 0;
    view.centerX = (minX + maxX) / 2;
    view.centerY = (minY + maxY) / 2;
    // A margin of 5 % on each side, and at least a few pixels.
    const double width = std::max(1.0, size.width() * 0.9 - 4);
    const double height = std::max(1.0, size.height() * 0.9 - 4);
    const double spanX = (maxX - minX) * view.xFactor;
    const double spanY = maxY - minY;
    if (spanX <= 0 && spanY <= 0) {
        // One point, or none: a unit around it.
        view.scale = std::min(width, height);
        return view;
    }
    // The tighter axis decides, and a flat one has no say: 1000 by 500 pixels leave 896 by 446, so
    // a 100 by 100 extent gets scale 4.46.
    view.scale = std::min(spanX > 0 ? width / spanX : HUGE_VAL, spanY > 0 ? height / spanY : HUGE_VAL);
    return view;
}

PreviewView PreviewView::Fit(const SetFacts& facts, QSize size) {
    return Fit(facts.lower[0], facts.lower[1], facts.upper[0], facts.upper[1], XFactor(facts), size);
}

double XFactor(const SetFacts& facts) {
    if (!facts.geographic || facts.lower[1] < -90 || facts.upper[1] > 90 || facts.lower[1] > facts.upper[1])
        return 1;
    const double middle = (facts.lower[1] + facts.upper[1]) / 2 * std::numbers::pi / 180;
    // At a middle latitude of 60 degrees this is 0.5; the floor keeps divisions by it finite near
    // the poles.
    return std::max(std::cos(middle), 0.01);
}

} // namespace korvel
